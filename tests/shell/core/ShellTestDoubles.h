/*
 * Stands in for the main window and the message box so that shell code can run without a display.
 * A frame registers itself for its CPU when constructed and writes each recorded call to a journal
 * owned by the test; posted messages reach it only when its queue is dispatched. The message box
 * installs itself as the current one, takes its answers from a queue and keeps what it was asked
 * to show. Both undo their registration when destroyed, so their lifetime sets the span in which
 * shell code can find them.
 */
#pragma once
// A recording main window, a recording window host and a scripted message box for the tests of
// the shell core.

#include "shell/core/FrameFacade.h"
#include "shell/core/MessageBox.h"

#include <deque>
#include <string>
#include <vector>

// Every call lands in one shared journal, prefixed with the window's CPU, so tests can check the
// order across both windows.
class CRecordingFrame : public IMainFrame {
public:
    CRecordingFrame(int cpu, std::vector<std::string>* journal) : m_cpu(cpu), m_journal(journal)
    {
        m_queue->SetHandler([this](const SMessage& message) -> intptr_t {
            // Message numbers are written relative to 0x8000, so 0x8005 appears as "msg 5". The
            // current CPU is read during dispatch and shows which window was current at that
            // moment.
            Record("msg " + std::to_string(message.message - 0x8000) + " cur " +
                   std::to_string(GetCurrentFrameCpu()));
            received.push_back(message);
            return handlerResult;
        });
        RegisterMainFrame(cpu, this);
        SetMainFrameWindowCreated(cpu, true);
    }
    ~CRecordingFrame() override
    {
        // The frame is unregistered before its queue closes, so it can no longer be looked up by
        // then. The queue is shared and may outlive the frame, while its handler holds a pointer
        // to it.
        UnregisterMainFrame(m_cpu);
        m_queue->Close();
    }

    std::shared_ptr<CMessageQueue> GetMessageQueue() override { return m_queue; }
    intptr_t SendToPanes(const SMessage& message) override
    {
        Record("panes " + std::to_string(message.message - 0x8000));
        return 7;
    }
    void AppendLogLine(const std::string& text) override
    {
        log.push_back(text);
        Record("log " + text);
    }
    void EnterRunningState() override { Record("running"); }
    void EnterStoppedState() override { Record("stopped"); }
    intptr_t NotifyBreakChanged(int breakIndex, int change) override
    {
        Record("break " + std::to_string(breakIndex) + "," + std::to_string(change) + " cur " +
               std::to_string(GetCurrentFrameCpu()));
        // The result names the window that answered: 10 for CPU 0 and 11 for CPU 1.
        return 10 + m_cpu;
    }
    void ShowLinkType(int transportKind) override { Record("link " + std::to_string(transportKind)); }
    void ShowCaretPosition(int line, int column) override
    {
        Record("caret " + std::to_string(line) + "," + std::to_string(column));
    }
    void UpdateExecutionToolBar() override { Record("toolbar"); }
    bool IsDisassemblyMode() override { return false; }
    void SetDualCoreBehaviour(bool dualCore) override { Record(dualCore ? "dual" : "single"); }
    void SetTitleBase(const std::string& title) override { Record("title " + title); }
    bool IsWindowEnabled() override { return enabled; }
    void EnableWindow(bool enable) override
    {
        enabled = enable;
        Record(enable ? "enable" : "disable");
    }

    size_t DispatchPosted() { return m_queue->DispatchAll(); }

    std::vector<SMessage> received;
    std::vector<std::string> log;
    intptr_t handlerResult = 1;
    bool enabled = true;

private:
    void Record(const std::string& entry) { m_journal->push_back(std::to_string(m_cpu) + ": " + entry); }

    int m_cpu;
    // Not owned: the test's vector has to outlive each frame that writes to it.
    std::vector<std::string>* m_journal;
    std::shared_ptr<CMessageQueue> m_queue = std::make_shared<CMessageQueue>();
};

// Answers message boxes from a script and records what was shown.
class CScriptedMessageBox : public IMessageBox {
public:
    CScriptedMessageBox() { SetMessageBox(this); }
    // This sets null and does not restore an earlier box, so use one at a time.
    ~CScriptedMessageBox() override { SetMessageBox(nullptr); }

    int Show(const std::string& text, uint32_t style) override
    {
        shown.push_back({text, style});
        // With no scripted answer left, a yes/no box is answered No and other boxes OK.
        if (answers.empty())
            return (style & MESSAGE_BOX_BUTTONS_MASK) == MESSAGE_BOX_YES_NO ? MESSAGE_BOX_RESULT_NO
                                                                            : MESSAGE_BOX_RESULT_OK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    struct SShown {
        std::string text;
        uint32_t style;
    };
    std::vector<SShown> shown;
    std::deque<int> answers;
};
