#pragma once
// Puts the process into a locale whose decimal point is a comma, as a user interface does when it
// follows the user's locale, so a test can check that numbers ignore it. When no such locale is
// installed, de_DE.UTF-8 is generated with localedef into a scratch folder. The destructor returns
// to the C locale.

#include "foundation/TestFiles.h"
#include "foundation/ToolRunner.h"

#include <clocale>
#include <cstdlib>

class CDecimalCommaLocale {
public:
    explicit CDecimalCommaLocale(int category) : m_category(category)
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "nl_NL.UTF-8"})
            if (std::setlocale(category, name)) {
                m_name = name;
                return;
            }
        if (HaveTool("localedef") &&
            RunTool({"localedef", "-i", "de_DE", "-f", "UTF-8", m_folder.File("de_DE.UTF-8")},
                    m_folder.File("log")) <= 1) {
            setenv("LOCPATH", m_folder.path.c_str(), 1);
            if (std::setlocale(category, "de_DE.UTF-8"))
                m_name = "de_DE.UTF-8";
        }
    }
    ~CDecimalCommaLocale()
    {
        std::setlocale(m_category, "C");
        unsetenv("LOCPATH");
    }
    CDecimalCommaLocale(const CDecimalCommaLocale&) = delete;
    CDecimalCommaLocale& operator=(const CDecimalCommaLocale&) = delete;

    // The locale's name, or null when none could be had.
    const char* Name() const { return m_name; }

private:
    int m_category;
    CScratchDirectory m_folder;
    const char* m_name = nullptr;
};
