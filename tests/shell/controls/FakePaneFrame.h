#pragma once
// A main window that keeps what the panes store through the facade as the settings keep it: the
// font as its stored text (the five 32-bit members unsigned, the eight byte members, the quoted
// face name) and the column widths as "80,120,60". Registered as CPU0's current window.

#include "shell/core/FrameFacade.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class CFakePaneFrame : public IMainFrame {
public:
    CFakePaneFrame()
    {
        ResetFrameFacade();
        RegisterMainFrame(0, this);
        SetMainFrameWindowCreated(0, true);
    }
    ~CFakePaneFrame() override
    {
        UnregisterMainFrame(0);
        m_queue->Close();
    }

    std::shared_ptr<CMessageQueue> GetMessageQueue() override { return m_queue; }
    intptr_t SendToPanes(const SMessage&) override { return 0; }
    void AppendLogLine(const std::string&) override {}
    void EnterRunningState() override {}
    void EnterStoppedState() override {}
    intptr_t NotifyBreakChanged(int, int) override { return 0; }
    void ShowLinkType(int) override {}
    void ShowCaretPosition(int, int) override {}
    void UpdateExecutionToolBar() override {}
    bool IsDisassemblyMode() override { return false; }
    void SetDualCoreBehaviour(bool) override {}
    void SetTitleBase(const std::string&) override {}
    bool IsWindowEnabled() override { return true; }
    void EnableWindow(bool) override {}

    bool LoadPaneFont(const std::string& entry, SLogFont* font) override
    {
        const auto found = fonts.find(entry);
        if (found == fonts.end())
            return false;
        unsigned long n[5];
        unsigned b[8];
        char face[64] = {};
        if (std::sscanf(found->second.c_str(), "%lu,%lu,%lu,%lu,%lu,%u,%u,%u,%u,%u,%u,%u,%u\"%63[^\"]\"", &n[0], &n[1],
                        &n[2], &n[3], &n[4], &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], face) != 14)
            return false;
        font->height = static_cast<int32_t>(static_cast<uint32_t>(n[0]));
        font->width = static_cast<int32_t>(static_cast<uint32_t>(n[1]));
        font->escapement = static_cast<int32_t>(static_cast<uint32_t>(n[2]));
        font->orientation = static_cast<int32_t>(static_cast<uint32_t>(n[3]));
        font->weight = static_cast<int32_t>(static_cast<uint32_t>(n[4]));
        uint8_t* bytes[] = {&font->italic, &font->underline, &font->strikeOut, &font->charSet,
                            &font->outPrecision, &font->clipPrecision, &font->quality, &font->pitchAndFamily};
        for (int i = 0; i < 8; ++i)
            *bytes[i] = static_cast<uint8_t>(b[i]);
        font->faceName = face;
        return true;
    }
    void SavePaneFont(const std::string& entry, const SLogFont& font) override
    {
        char text[160];
        std::snprintf(text, sizeof text, "%lu,%lu,%lu,%lu,%lu,%u,%u,%u,%u,%u,%u,%u,%u\"%s\"",
                      static_cast<unsigned long>(static_cast<uint32_t>(font.height)),
                      static_cast<unsigned long>(static_cast<uint32_t>(font.width)),
                      static_cast<unsigned long>(static_cast<uint32_t>(font.escapement)),
                      static_cast<unsigned long>(static_cast<uint32_t>(font.orientation)),
                      static_cast<unsigned long>(static_cast<uint32_t>(font.weight)), font.italic, font.underline,
                      font.strikeOut, font.charSet, font.outPrecision, font.clipPrecision, font.quality,
                      font.pitchAndFamily, font.faceName.c_str());
        fonts[entry] = text;
    }
    bool LoadColumnWidths(const std::string& entry, SColumnDef* columns, unsigned count) override
    {
        const auto found = widths.find(entry);
        if (found == widths.end())
            return false;
        const std::vector<int>& stored = found->second;
        for (unsigned i = 0; i < count; ++i) {
            if (i >= stored.size())
                return false;
            columns[i].width = stored[i];
        }
        return true;
    }
    void SaveColumnWidths(const std::string& entry, const SColumnDef* columns, unsigned count) override
    {
        std::vector<int>& stored = widths[entry];
        stored.clear();
        for (unsigned i = 0; i < count; ++i)
            stored.push_back(columns[i].width);
    }

    std::map<std::string, std::string> fonts;
    std::map<std::string, std::vector<int>> widths;

private:
    std::shared_ptr<CMessageQueue> m_queue = std::make_shared<CMessageQueue>();
};
