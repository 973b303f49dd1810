#pragma once
// The dumps of gdb stops that tests/fixtures/callstack/make_dumps.sh writes (registers, data and
// stack memory, gdb's frames and the values of their variables), and a mediator that takes the
// value of a variable report, for comparing the access layer with gdb.

#include "debuginfo/DebugObject.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct SGdbFrame {
    uint32_t pc = 0;
    uint32_t cfa = 0;
    std::string function;
    std::vector<std::pair<std::string, std::string>> variables;  // value or "optimized"
};

struct SGdbStop {
    std::string name;
    std::map<std::string, uint32_t> registers;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> memory;
    std::vector<SGdbFrame> frames;
};

// Each line of a dump file, as its kind (the first word) and the words after it.
using FDumpLine = std::function<void(const std::string& kind, std::istringstream& words)>;
inline void ForEachDumpLine(const std::string& path, const FDumpLine& take)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        take(kind, words);
    }
}

inline std::vector<SGdbStop> ReadGdbStopDump(const std::string& path)
{
    std::vector<SGdbStop> stops;
    ForEachDumpLine(path, [&stops](const std::string& kind, std::istringstream& words) {
        if (kind == "stop") {
            stops.emplace_back();
            words >> stops.back().name;
        } else if (kind == "reg") {
            std::string name, value;
            words >> name >> value;
            stops.back().registers[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        } else if (kind == "mem") {
            std::string address, hex;
            words >> address >> hex;
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            stops.back().memory.emplace_back(static_cast<uint32_t>(std::stoul(address, nullptr, 16)), bytes);
        } else if (kind == "frame") {
            SGdbFrame frame;
            std::string index, pc, cfa;
            words >> index >> pc >> cfa >> frame.function;
            frame.pc = static_cast<uint32_t>(std::stoul(pc, nullptr, 16));
            frame.cfa = static_cast<uint32_t>(std::stoul(cfa, nullptr, 16));
            stops.back().frames.push_back(frame);
        } else if (kind == "var") {
            std::string index, name, value;
            words >> index >> name >> value;
            stops.back().frames.back().variables.emplace_back(name, value);
        }
    });
    return stops;
}

// Takes what a variable report delivers.
class CValueMediator : public CObjectMediator {
public:
    void SetInt32Value(bool isSigned, uint32_t v) override
    {
        value = isSigned ? static_cast<int64_t>(static_cast<int32_t>(v)) : v;
        haveValue = true;
    }
    void SetState(int s) override { state = s; }
    void Emit() override { ++emits; }

    int64_t value = 0;
    bool haveValue = false;
    int state = 0;
    int emits = 0;
};
