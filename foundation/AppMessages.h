#pragma once
// The application messages exchanged between the back end, the main windows and their panes.
// The numbers are part of the data (the error table stores some of them), so they stay fixed.

#include <cstdint>

constexpr uint32_t WM_APP_BASE = 0x8000;

constexpr uint32_t UWM_LOAD_SETTINGS = WM_APP_BASE + 0x00;
constexpr uint32_t UWM_SAVE_SETTINGS = WM_APP_BASE + 0x01;
constexpr uint32_t UWM_REAPPLY_SETUP = WM_APP_BASE + 0x02;
constexpr uint32_t UWM_FINISH_STARTUP = WM_APP_BASE + 0x03;
constexpr uint32_t UWM_SESSION_LOADED = WM_APP_BASE + 0x04;
constexpr uint32_t UWM_SESSION_SAVING = WM_APP_BASE + 0x05;
constexpr uint32_t UWM_MESSAGE_BOX = WM_APP_BASE + 0x0A;
constexpr uint32_t UWM_SHOW_ERROR = WM_APP_BASE + 0x0B;
constexpr uint32_t UWM_SETUP_AGAIN = WM_APP_BASE + 0x0D;
constexpr uint32_t UWM_LINK_ERROR = WM_APP_BASE + 0x0E;
constexpr uint32_t UWM_SPECIAL_KEY_RELINK = WM_APP_BASE + 0x0F;
constexpr uint32_t UWM_SETUP_CHANGED = WM_APP_BASE + 0x10;
constexpr uint32_t UWM_TARGET_REFRESH = WM_APP_BASE + 0x11;
constexpr uint32_t UWM_PROGRAM_LOADED = WM_APP_BASE + 0x12;
constexpr uint32_t UWM_TARGET_RUNNING = WM_APP_BASE + 0x14;
constexpr uint32_t UWM_TARGET_STOPPED = WM_APP_BASE + 0x15;
constexpr uint32_t UWM_REGISTER_CHANGED = WM_APP_BASE + 0x16;
constexpr uint32_t UWM_MEMORY_CHANGED = WM_APP_BASE + 0x17;
constexpr uint32_t UWM_SYMBOL_PICKED = WM_APP_BASE + 0x18;
constexpr uint32_t UWM_VALUE_EDITED = WM_APP_BASE + 0x19;
constexpr uint32_t UWM_SET_CPU = WM_APP_BASE + 0x1E;
constexpr uint32_t UWM_CPU0_RUNNING = WM_APP_BASE + 0x1F;
constexpr uint32_t UWM_CPU1_RUNNING = WM_APP_BASE + 0x20;
constexpr uint32_t UWM_CPUS_RUNNING = WM_APP_BASE + 0x21;
constexpr uint32_t UWM_CPU0_STOPPED = WM_APP_BASE + 0x22;
constexpr uint32_t UWM_CPU1_STOPPED = WM_APP_BASE + 0x23;
constexpr uint32_t UWM_CPUS_STOPPED = WM_APP_BASE + 0x24;
// The current program's symbol index has grown (wParam 1: it is complete); see debuginfo/SymbolIndex.h.
constexpr uint32_t UWM_SYMBOLS_INDEXED = WM_APP_BASE + 0x28;

// The progress dialog reuses three numbers for messages sent or posted to it alone.
constexpr uint32_t UWM_PROGRESS_TEXT = WM_APP_BASE + 0x01;
constexpr uint32_t UWM_PROGRESS_CANCELLED = WM_APP_BASE + 0x02;
constexpr uint32_t UWM_PROGRESS_CLOSE = WM_APP_BASE + 0x03;
