/*
 * Takes the probe link on construction; each ending method clears m_open before it acts, so the
 * destructor does not end the hand-over a second time.
 */
#include "execution/LinkHandOver.h"

#include "execution/ErrorRecovery.h"
#include "execution/Worker.h"
#include "execution/WorkerLink.h"

CLinkHandOver::CLinkHandOver() { AcquireLink(); }

CLinkHandOver::~CLinkHandOver()
{
    if (m_open)
        ReturnWorkerToIdleNoServe();
}

void CLinkHandOver::ToIdleJob()
{
    m_open = false;
    RestartIdleJob();
}

void CLinkHandOver::ToIdleLoop()
{
    m_open = false;
    ReturnWorkerToIdleNoServe();
}

void CLinkHandOver::GiveBack()
{
    m_open = false;
    ReleaseLink();
}
