#pragma once
// What the three transport sources share with the installers; not for use above the transports.

// The table itself is in probe/Transport.h, which the installers and the sources include.
struct SProbeTransport;

// Fill the operation slots of the table.
void SetWinUsbOperations(SProbeTransport& transport);
void SetUsbDllOperations(SProbeTransport& transport);
void SetEtherOperations(SProbeTransport& transport);

// Close what the transport holds and free its library (nothing when not loaded).
void FreeWinUsbLibrary();
void FreeUsbDllLibrary();
void CloseEtherConnection();
