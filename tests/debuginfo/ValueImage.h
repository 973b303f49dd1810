/*
 * Answers value reads from a program's ELF file instead of target memory. While a
 * CImageValueAccess lives, it is the installed value access, so reads through that interface end
 * in its ReadValue methods. These go through ReadAt, which checks the location's kind and
 * alignment, and then Read, which finds the segment and copies raw bytes; the program's decoders
 * turn the wider ones into numbers. A failed read gives 0.
 */
#pragma once
// Reads the values of a fixture program's globals from the data image of its ELF file, the way
// the call-stack engine reads them from target memory: the file-backed bytes of the loadable
// segments, decoded in the program's byte order.

#include "ProgramFixture.h"

#include "debuginfo/LocationExpression.h"
#include "debuginfo/ValueAccess.h"

#include <cstring>
#include <map>

namespace fixture {

class CImageValueAccess : public IValueAccess {
public:
    // Keeps pointers to the program's segment headers, so the program must outlive this object.
    explicit CImageValueAccess(SLoadedProgram& program, const std::string& path) : bytes(ReadFileBytes(path))
    {
        decoders = program.units->GetDecoders();
        for (const CProgramHeader& segment : *program.segments)
            if (segment.IsLoadable() && segment.GetFileSize() > 0)
                segments[segment.virtualAddress] = &segment;
        previous = SetValueAccess(this);
    }
    // Puts back what was installed before, so nested objects must end in reverse order of
    // creation.
    ~CImageValueAccess() override { SetValueAccess(previous); }

    SEvaluationContext Context() const
    {
        SEvaluationContext context;
        context.decoders = decoders;
        context.addressSize = 4;
        context.producerClass = PRODUCER_GNU;
        return context;
    }

    // The bytes at an address; false when no file-backed segment holds all of them.
    bool Read(uint32_t address, uint32_t size, uint8_t* out) const
    {
        // The segment before the first one starting above the address is the only candidate; at
        // begin there is none.
        auto it = segments.upper_bound(address);
        if (it == segments.begin())
            return false;
        --it;
        const CProgramHeader& segment = *it->second;
        const uint64_t offset = uint64_t{address} - segment.virtualAddress;
        // With H'10 bytes in the file, 4 bytes at offset H'C fit and at H'E fail. The sums are
        // 64-bit, so they can't wrap.
        if (offset + size > segment.GetFileSize() || segment.GetFileOffset() + offset + size > bytes.size())
            return false;
        std::memcpy(out, bytes.data() + segment.GetFileOffset() + offset, size);
        return true;
    }

    uint8_t ReadValue8(SValueContext* context) override
    {
        uint8_t b[1] = {0};
        return ReadAt(context, 1, b) ? b[0] : 0;
    }
    uint16_t ReadValue16(SValueContext* context) override
    {
        uint8_t b[2] = {0};
        return ReadAt(context, 2, b) ? decoders.decode16(b) : 0;
    }
    uint32_t ReadValue32(SValueContext* context) override
    {
        uint8_t b[4] = {0};
        return ReadAt(context, 4, b) ? decoders.decode32(b) : 0;
    }
    uint64_t ReadValue64(SValueContext* context) override
    {
        uint8_t b[8] = {0};
        return ReadAt(context, 8, b) ? decoders.decode64(b) : 0;
    }
    void FillTargetCache(uint32_t, uint32_t elementSize, uint32_t count) override
    {
        // Only counts: 10 elements of 4 bytes add one prefetch and 40 bytes.
        ++prefetches;
        prefetchedBytes += uint64_t{elementSize} * count;
    }
    void ClearTargetCache() override { ++clears; }
    uint32_t EvaluateDataMemberLocation(uint32_t objectAddress, const SLocationAttribute& expression) override
    {
        return EvaluateMemberLocationStatic(Context(), objectAddress, expression);
    }

    int prefetches = 0;
    int clears = 0;
    uint64_t prefetchedBytes = 0;

private:
    bool ReadAt(SValueContext* context, uint32_t size, uint8_t* out)
    {
        const SDwarfLocation& location = *context->location;
        if (location.kind != SDwarfLocation::KIND_MEMORY) {
            context->mediator->SetState(2);
            return false;
        }
        // An 8-byte value needs only 4-byte alignment: H'1004 passes, H'1002 sets state 4.
        if (size > 1 && location.value % (size > 4 ? 4 : size) != 0) {
            context->mediator->SetState(4);
            return false;
        }
        // A miss here returns false without setting a state, unlike the two refusals above.
        return Read(location.value, size, out);
    }

    std::vector<uint8_t> bytes;
    SByteOrderDecoders decoders{};
    std::map<uint32_t, const CProgramHeader*> segments;
    IValueAccess* previous = nullptr;
};

}  // namespace fixture
