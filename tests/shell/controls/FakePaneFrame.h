/*
 * Gives the controls' tests a main window that panes can reach through the frame facade, with a
 * real message queue and with fixed or empty answers to the other calls. The members fonts and
 * widths hold no data themselves: a lookup by name gives a small entry that carries the name, and
 * reading, comparing, printing or assigning that entry goes to the profile at that moment. A test
 * can therefore store a value before a pane loads it, or read back what the pane has just saved.
 * The constructor empties both sections before it registers the window, because the profile
 * outlives the object.
 */
#pragma once
// A main window for the controls' tests, registered as CPU0's current window; what the panes store
// through the facade lands in the settings' sections of that window.

#include "shell/core/FrameFacade.h"
#include "shell/core/LayoutSettings.h"
#include "shell/core/ProfileStore.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

class CFakePaneFrame : public IMainFrame {
public:
    CFakePaneFrame()
    {
        ResetFrameFacade();
        // The destructor leaves the stored values in place, so the next window has to delete what
        // an earlier test wrote.
        GetProfile().DeleteSection(LayoutSectionsOf(0).windowFont);
        GetProfile().DeleteSection(LayoutSectionsOf(0).headerWidths);
        RegisterMainFrame(0, this);
        SetMainFrameWindowCreated(0, true);
    }
    ~CFakePaneFrame() override
    {
        // The window leaves the facade before its queue closes, so nobody can look the window up
        // and get a queue that is already closed.
        UnregisterMainFrame(0);
        m_queue->Close();
    }

    std::shared_ptr<CMessageQueue> GetMessageQueue() override { return m_queue; }
    intptr_t SendToPanes(const SMessage&) override { return 0; }
    void AppendLogLine(const std::string&) override { }
    void EnterRunningState() override { }
    void EnterStoppedState() override { }
    intptr_t NotifyBreakChanged(int, int) override { return 0; }
    void ShowLinkType(int) override { }
    void ShowCaretPosition(int, int) override { }
    void UpdateExecutionToolBar() override { }
    bool IsDisassemblyMode() override { return false; }
    void SetDualCoreBehaviour(bool) override { }
    void SetTitleBase(const std::string&) override { }
    bool IsWindowEnabled() override { return true; }
    void EnableWindow(bool) override { }

    // What the panes stored through the facade, read and written in the settings' own sections
    // of CPU0's window: fonts["Watch"] is the font's text, widths["Watch"] the column widths.
    class CStoredFonts {
    public:
        struct SEntry {
            std::string name;
            operator std::string() const
            {
                return GetProfile().GetString(LayoutSectionsOf(0).windowFont, name);
            }
            SEntry& operator=(const std::string& text)
            {
                GetProfile().WriteString(LayoutSectionsOf(0).windowFont, name, text);
                return *this;
            }
            // A member call does not use the conversion to std::string, so this forwards the
            // search and lets a test write fonts["Watch"].rfind(text, 0).
            size_t rfind(const std::string& text, size_t at) const
            {
                return std::string(*this).rfind(text, at);
            }
            // The stream operator of std::string is a template and ignores conversions, so entries
            // need their own to be printed.
            friend std::ostream& operator<<(std::ostream& out, const SEntry& entry)
            {
                return out << std::string(entry);
            }
        };
        SEntry operator[](const std::string& entry) const { return {entry}; }
        size_t count(const std::string& entry) const
        {
            return GetProfile().HasValue(LayoutSectionsOf(0).windowFont, entry);
        }
        void clear() { GetProfile().DeleteSection(LayoutSectionsOf(0).windowFont); }
    };
    class CStoredWidths {
    public:
        struct SEntry {
            std::string name;
            operator std::vector<int>() const
            {
                std::vector<int> widths;
                std::stringstream text(GetProfile().GetString(LayoutSectionsOf(0).headerWidths, name));
                std::string width;
                // The text "40,60" gives {40, 60}. An empty text gives no widths, since the first
                // getline already fails, and a piece that does not start with a number makes
                // std::stoi throw.
                while (std::getline(text, width, ','))
                    widths.push_back(std::stoi(width));
                return widths;
            }
            SEntry& operator=(const std::vector<int>& widths)
            {
                std::string text;
                // The comma goes in front of each width but the first, so {40, 60} becomes
                // "40,60", the form the conversion above splits again; an empty list is stored as
                // an empty text.
                for (int width : widths)
                    text += (text.empty() ? "" : ",") + std::to_string(width);
                GetProfile().WriteString(LayoutSectionsOf(0).headerWidths, name, text);
                return *this;
            }
            friend bool operator==(const SEntry& entry, const std::vector<int>& widths)
            {
                return std::vector<int>(entry) == widths;
            }
            friend std::ostream& operator<<(std::ostream& out, const SEntry& entry)
            {
                for (int width : std::vector<int>(entry))
                    out << width << ' ';
                return out;
            }
        };
        SEntry operator[](const std::string& entry) const { return {entry}; }
    };

    CStoredFonts fonts;
    CStoredWidths widths;

private:
    std::shared_ptr<CMessageQueue> m_queue = std::make_shared<CMessageQueue>();
};
