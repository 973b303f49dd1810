#pragma once
// The simulated core's register that a register model name stands for, so that a test can read or
// set what the target holds behind the debugger's back: the banked names reach the other bank, the
// FR and XF names follow FPSCR's bank bit.

#include "sim/ShCpu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

inline uint32_t& SimRegister(CShCpu& core, const std::string& name)
{
    SShRegisters& r = core.Regs();
    const bool frBank = (r.fpscr & (1u << 21)) != 0;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "_BANK") == 0)
        return core.RBank(unsigned(name[1] - '0'));
    if (name[0] == 'R' && std::isdigit(static_cast<unsigned char>(name[1])))
        return core.R(unsigned(std::stoi(name.substr(1))));
    if (name.rfind("FR", 0) == 0)
        return r.fr[frBank ? 1 : 0][std::stoi(name.substr(2))];
    if (name.rfind("XF", 0) == 0)
        return r.fr[frBank ? 0 : 1][std::stoi(name.substr(2))];
    const struct {
        const char* name;
        uint32_t SShRegisters::*field;
    } fields[] = {
        {"PC", &SShRegisters::pc},     {"SR", &SShRegisters::sr},       {"GBR", &SShRegisters::gbr},
        {"VBR", &SShRegisters::vbr},   {"TBR", &SShRegisters::tbr},     {"MACH", &SShRegisters::mach},
        {"MACL", &SShRegisters::macl}, {"PR", &SShRegisters::pr},       {"SSR", &SShRegisters::ssr},
        {"SPC", &SShRegisters::spc},   {"DBR", &SShRegisters::dbr},     {"SGR", &SShRegisters::sgr},
        {"FPUL", &SShRegisters::fpul}, {"FPSCR", &SShRegisters::fpscr}, {"RS", &SShRegisters::rs},
        {"RE", &SShRegisters::re},     {"MOD", &SShRegisters::mod},     {"DSR", &SShRegisters::dsr},
        {"A0", &SShRegisters::a0},     {"A1", &SShRegisters::a1},       {"M0", &SShRegisters::m0},
        {"M1", &SShRegisters::m1},     {"X0", &SShRegisters::x0},       {"X1", &SShRegisters::x1},
        {"Y0", &SShRegisters::y0},     {"Y1", &SShRegisters::y1},
    };
    for (const auto& field : fields)
        if (name == field.name)
            return r.*field.field;
    static uint32_t none;
    ADD_FAILURE() << "no target register for " << name;
    return none;
}
