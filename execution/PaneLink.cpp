#include "execution/PaneLink.h"

#include "execution/ErrorRecovery.h"
#include "execution/Worker.h"

#include <memory>
#include <vector>

namespace {

class CWorkerPaneLink : public IPaneLink {
public:
    void Take() override
    {
        m_guards.push_back(std::make_unique<CLinkGuard>(ELinkOnError::StayParked, ELinkTake::UnlessHeld));
    }
    void GiveBack(bool afterError) override
    {
        if (m_guards.empty())
            return;
        if (afterError)
            m_guards.back()->Failed();
        m_guards.pop_back();
    }
    void Report(const CError& error) override { ReportError(error); }

private:
    // A refresh may run inside another one's (a pane's write tells the others): one guard each.
    std::vector<std::unique_ptr<CLinkGuard>> m_guards;
};

}  // namespace

IPaneLink& WorkerPaneLink()
{
    static CWorkerPaneLink link;
    return link;
}
