// The lookups, reports and frame services of the access layer, and the evaluation of location
// descriptions in the context of a call frame.

#include "debuginfo/AccessLayer.h"

#include "debuginfo/CallStack.h"
#include "debuginfo/Entries.h"
#include "debuginfo/LineProgram.h"
#include "foundation/ByteOrder.h"
#include "foundation/Error.h"
#include "foundation/Progress.h"
#include "foundation/TargetMemoryInterface.h"

#include <cstring>

namespace {

// The questions an expression asks, answered from the evaluation frame and the target cache.
class _CSHLocationReporter : public CLocationReporter {
public:
    // The frame is held by reference, so it has to outlive the reporter; the evaluation functions
    // below build both reporter and processor on the stack for one evaluation.
    explicit _CSHLocationReporter(const _CCallFunction& frame) : frame(frame) { }

    uint32_t GetFrameBase() override { return frame.frameBase; }
    uint32_t GetRegister(uint32_t dwarfRegister) override
    {
        // The read has to come before the clobber test, because WasRegisterClobbered takes no
        // register number and answers for the read just made.
        const uint32_t value = ReadFrameRegister(dwarfRegister);
        // A register a call clobbered has no value in this frame: the evaluation fails rather
        // than computing an address from the callee's register.
        if (WasRegisterClobbered())
            throw CError(ERR_BAD_DATA);
        return value;
    }
    uint32_t ReadSpaceMemory(uint32_t, uint32_t) override { return 0; }
    // The address is rounded down to a 4-byte boundary before the read, so 0x1003 reads the long
    // at 0x1000.
    uint32_t ReadMemory(uint32_t address) override { return ReadCachedLong(address & ~3u); }
    uint32_t ReadSpaceMemorySized(uint32_t, uint32_t, uint32_t) override { return 0; }
    // DW_OP_deref_size: the bytes themselves, in the target's byte order (a value of 0 would be
    // shown as if it were the target's).
    uint32_t ReadMemorySized(uint32_t address, uint32_t size) override
    {
        // The buffer and the result hold four bytes at most; a size outside 1 to 4 gives 0 without
        // touching memory.
        if (size == 0 || size > 4)
            return 0;
        uint8_t bytes[4] = {0, 0, 0, 0};
        // The cache is asked for the whole run of bytes first. If it does not hold them, they are
        // read one at a time through the call-stack memory, so an unaligned address needs no
        // special case.
        _CTargetCache& cache = GetTargetCache();
        if (const uint8_t* cached = cache.FindData(address, size))
            std::memcpy(bytes, cached, size);
        else
            for (uint32_t i = 0; i < size; ++i)
                bytes[i] = GetCallStackMemory().ReadByte(address + i);
        // The byte order is recognised by comparing decoder function pointers: the cache counts as
        // big-endian when its 16-bit decoder is the big-endian one.
        const bool big = cache.decoders.decode16 == BigEndianDecoders().decode16;
        uint32_t value = 0;
        // With size 2 and bytes 12 34, big-endian shifts the first byte by 8 and gives 0x1234;
        // little-endian shifts the second byte by 8 and gives 0x3412. The unread upper bytes stay
        // zero.
        for (uint32_t i = 0; i < size; ++i)
            value |= uint32_t{bytes[i]} << (big ? 8 * (size - 1 - i) : 8 * i);
        return value;
    }

private:
    const _CCallFunction& frame;
};

// Turns the machine's results into one location: a register, a register pair made of two 4-byte
// pieces, or memory (contiguous memory pieces).
class _CDWARFListProcessor : public CDWARFProcessor {
public:
    _CDWARFListProcessor(CLocationReporter* reporter, const SEvaluationContext& context,
                         const SLocationAttribute& attribute)
        : CDWARFProcessor(reporter, context, attribute),
          context(context),
          attribute(attribute)
    {
    }

    // Runs the expression that applies at pcOffset and tells whether it came down to one usable
    // location. The On... callbacks build the location and set ok while the expression runs. The
    // state is cleared first, so nothing is left over from an earlier run, and a location list
    // without an entry for pcOffset gives false.
    bool Evaluate(uint32_t pcOffset)
    {
        ok = 0;
        location.Clear();
        pieceBytes = 0;
        SLocationAttribute expression;
        if (!SelectLocationListEntry(context, attribute, pcOffset, expression))
            return false;
        SetWindow(expression.data, expression.length);
        ResetStack();
        RunExpression();
        // An operation the machine does not support spoils the whole result, even when a callback
        // has already accepted a location.
        if (MetUnsupported())
            ok = 0;
        return ok != 0;
    }

    // Meaningful only after Evaluate returned true; a failed run can leave a partly built location
    // here.
    const SDwarfLocation& GetLocation() const { return location; }

protected:
    bool IsBigEndianProgram() const { return context.decoders.decode16 == BigEndianDecoders().decode16; }

    // The first address sets the location. A later one has to continue it exactly: with a piece at
    // 0x2000 and pieceBytes 4, only 0x2004 is accepted. Once pieces are counted, a mismatch clears
    // ok and no later address or register sets it again.
    void OnAddress(uint32_t value) override
    {
        if (pieceBytes == 0) {
            location.SetMemory(value);
            ok = 1;
        } else if (location.kind != SDwarfLocation::KIND_MEMORY ||
                   value != location.value + static_cast<uint32_t>(pieceBytes)) {
            ok = 0;
        }
    }
    void OnRegister(uint32_t dwarfRegister) override
    {
        if (pieceBytes == 0) {
            location.SetRegister(dwarfRegister);
            ok = 1;
            return;
        }
        // A second register is accepted only straight after a first piece of exactly 4 bytes that
        // was itself a register. The two numbers are then replaced by one pair number, whose
        // choice depends on the byte order. A third register piece finds pieceBytes at 8 and
        // fails.
        if (pieceBytes == 4 && location.kind == SDwarfLocation::KIND_REGISTER) {
            const int pair = FindPieceRegisterPair(static_cast<int>(location.value),
                                                   static_cast<int>(dwarfRegister), IsBigEndianProgram());
            if (pair != 0) {
                location.SetRegister(static_cast<uint32_t>(pair));
                return;
            }
        }
        ok = 0;
    }
    // A bare value or constant is no place to read from, so both are refused here; a computed
    // value gets through only by way of OnStackValue.
    void OnValue(uint32_t) override { ok = 0; }
    void OnConstant(uint32_t, bool) override { ok = 0; }
    // The running total serves as the offset at which the next memory piece must start, and a
    // total of 0 marks the first piece.
    void OnPiece(uint32_t size) override { pieceBytes += static_cast<int>(size); }
    // A whole value computed by the expression (a pointer the optimiser rebuilds from another
    // register, say): a 32-bit value of the frame.
    bool OnStackValue() override
    {
        // A computed value stands for the whole variable, so it is refused once a piece has been
        // counted, and also when the expression left nothing on the stack.
        if (pieceBytes != 0 || IsStackEmpty())
            return false;
        location.SetConstant(GetTop(), 4);
        ok = 1;
        return true;
    }
    void OnError() override
    {
        location.Clear();
        ok = 0;
    }

private:
    SEvaluationContext context;
    SLocationAttribute attribute;
    uint8_t ok = 0;
    SDwarfLocation location;
    int pieceBytes = 0;
};

// Looks at the direct parent alone: a variable inside a function, block or other nested entry is
// not at file scope, while an entry without a parent is.
bool IsFileScope(CDebugObject* entry) { return !entry->parent || entry->parent->tag == DW_TAG_CompileUnit; }

SEvaluationContext UnitContext(CCompilationUnitList& units, CCompilationUnit& unit)
{
    SEvaluationContext context;
    context.decoders = units.GetDecoders();
    context.addressSize = unit.addressSize;
    context.producerClass = unit.producerClass;
    return context;
}

// Finds an address that needs no frame, by letting a checker go through the location description.
// Anything but a plain address, such as a register or frame-relative place, gives false and leaves
// address as it was.
bool StaticAddressOf(CCompilationUnitList& units, CCompilationUnit& unit, CEntryVariable& variable,
                     uint32_t& address)
{
    if (!variable.location.present)
        return false;
    CLocationListChecker checker(UnitContext(units, unit), variable.location);
    checker.Run();
    if (checker.GetKind() != CLocationChecker::KIND_ADDRESS)
        return false;
    address = checker.GetValue();
    return true;
}

// The external flag may sit on the declaration or on the abstract function instead of this entry,
// so both references are followed. A null reference ends the recursion with false, and the depth
// limit stops entries that refer to each other in a circle.
bool IsExternalFunction(CDebugObject* entry, int depth = 0)
{
    if (!entry || entry->tag != DW_TAG_SubProgram || depth > CChainDepth::kLimit)
        return false;
    auto* function = static_cast<CEntrySubProgram*>(entry);
    if (function->external)
        return true;
    return IsExternalFunction(function->specification.Get(), depth + 1) ||
        IsExternalFunction(function->abstractOrigin.Get(), depth + 1);
}

const SCodeRange* CodeRangeOf(CCompilationUnit& unit, uint32_t address)
{
    // One unsigned subtraction tests both ends. For start 0x1000 and length 0x100, address 0x10FF
    // gives 0xFF and is inside, 0x1100 gives 0x100 and is outside, and 0x0FFF wraps round to
    // 0xFFFFFFFF and is outside too.
    for (const SCodeRange& range : unit.codeRanges)
        if (address - range.start < range.length)
            return &range;
    // The result points into the unit's own range list; LocateFrameFunction stores that pointer in
    // the frame, so it depends on the unit staying in place.
    return nullptr;
}

// The DW_AT_const_value of a parameter or variable as a location of kind value: a constant of up
// to 8 bytes (data forms, LEB128 or a block), in the program's byte order; false when the entry
// has none or it is longer.
bool ConstantLocationOf(CDebugObject* entry, const SByteOrderDecoders& decoders, SDwarfLocation& out)
{
    const SRawAttribute* constant = nullptr;
    if (entry->tag == DW_TAG_FormalParameter)
        constant = &static_cast<CEntryFormalParameter*>(entry)->constValue;
    else if (entry->tag == DW_TAG_Variable)
        constant = &static_cast<CEntryVariable*>(entry)->constValue;
    if (!constant || !constant->data)
        return false;
    const uint8_t* data = constant->data;
    uint32_t length = constant->length;
    // LEB128 forms have to be decoded to learn their value, and their signedness comes from the
    // form. The fixed-size and block forms leave the switch and are told apart by length alone;
    // other forms are refused.
    switch (constant->form) {
    case DW_FORM_sdata:
    case DW_FORM_udata: {
        CMemoryReader reader(decoders, data, length);
        out.SetConstant(constant->form == DW_FORM_sdata ? static_cast<uint64_t>(reader.ReadSLEB128_64())
                                                        : reader.ReadULEB128_64());
        return true;
    }
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4: break;
    default: return false;
    }
    // The bytes are taken without sign extension, so a single byte FF gives 255. A block of 3
    // bytes, or of any length not listed, is refused rather than padded.
    switch (length) {
    case 1: out.SetConstant(data[0]); return true;
    case 2: out.SetConstant(decoders.decode16(data)); return true;
    case 4: out.SetConstant(decoders.decode32(data)); return true;
    case 8: out.SetConstant(decoders.decode64(data)); return true;
    default: return false;
    }
}

// A value that lives nowhere can be shown only as a scalar no wider than the value: an aggregate
// has no members to read from it.
bool ValueFitsType(const SDwarfLocation& location, CDebugObject* type)
{
    // Registers and memory pass untested. For a value, a 4-byte constant fits a scalar of 2 or 4
    // bytes but not one of 8, and a scalar size of 0 marks a type that is no scalar. The type must
    // not be null.
    if (location.kind != SDwarfLocation::KIND_VALUE)
        return true;
    const uint32_t size = type->GetScalarSize();
    return size != 0 && size <= location.valueSize;
}

// Null means that this kind of entry has no location field. A non-null result may still be an
// absent attribute, so callers test present as well.
const SKeptLocation* LocationOf(CDebugObject* entry)
{
    if (entry->tag == DW_TAG_FormalParameter)
        return &static_cast<CEntryFormalParameter*>(entry)->location;
    if (entry->tag == DW_TAG_Variable)
        return &static_cast<CEntryVariable*>(entry)->location;
    return nullptr;
}

void SetMemoryLocation(CObjectMediator* mediator, uint32_t address)
{
    SDwarfLocation location;
    location.SetMemory(address);
    mediator->SetLocation(&location);
}

}  // namespace

// ---- Evaluation in a frame ----

const _CCallFunction& GetEvaluationFrame()
{
    // The selected frame of the call chain comes first; without a chain or a selection the default
    // context steps in, so callers get a valid reference in either case.
    if (HasCallChain())
        if (const _CCallFunction* frame = GetSelectedFrame())
            return *frame;
    return GetDefaultEvaluationContext();
}

// Evaluates at the frame's pcOffset, which picks the entry of a location list. The frame's context
// and pcOffset must therefore be filled already, as LocateFrameFunction does. On false, out is
// left as it was. Nothing is caught here, unlike in the data-member function below.
bool EvaluateFrameLocation(const SLocationAttribute& attribute, const _CCallFunction& frame,
                           SDwarfLocation& out)
{
    _CSHLocationReporter reporter(frame);
    _CDWARFListProcessor processor(&reporter, frame.context, attribute);
    if (!processor.Evaluate(frame.pcOffset))
        return false;
    out = processor.GetLocation();
    return true;
}

uint32_t EvaluateFrameDataMemberLocation(uint32_t objectAddress, const SLocationAttribute& expression)
{
    const _CCallFunction& frame = GetEvaluationFrame();
    // The machine may ask the frame for a register that a call clobbered, and the reporter then
    // throws. The caller gets 0 as the member address in place of the exception.
    try {
        _CSHLocationReporter reporter(frame);
        _CDWARFListProcessor processor(&reporter, frame.context, expression);
        return processor.EvaluateWithObject(objectAddress);
    } catch (const CError&) {
        return 0;
    }
}

// ---- Frame services ----

bool LocateFrameFunction(_CCallFunction& frame, uint32_t pc)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return false;
    // A unit has to pass three tests: its ranges hold the pc, it has a scope there, and that scope
    // lies within a function. A failure at any of them moves on to the next unit, and the frame is
    // written only when all three hold.
    for (int32_t u = 0; u < units->GetCount(); ++u) {
        CCompilationUnit& unit = (*units)[u];
        const SCodeRange* range = CodeRangeOf(unit, pc);
        if (!range)
            continue;
        SAddressQuery query;
        query.address = pc;
        if (!unit.compileUnit.FindScope(&query) || !query.result)
            continue;
        CDebugObject* function = static_cast<CDWARFEntry*>(query.result)->FindAncestor(DW_TAG_SubProgram);
        if (!function)
            continue;
        // These fields belong together: ComputeFrameBase and GetReturnAddressLocation evaluate the
        // function's attributes with this context and pcOffset, so they can only run after this
        // function has succeeded.
        frame.context = UnitContext(*units, unit);
        frame.unitIndex = u;
        // Location lists are searched by the offset from the unit's low address: pc 0x8120 in a
        // unit starting at 0x8000 gives 0x120. ReportVariableByName adds the low address back to
        // recover the pc.
        frame.pcOffset = pc - unit.compileUnit.lowAddress;
        frame.codeRange = range;
        frame.scope = query.result;
        frame.function = static_cast<CEntrySubProgram*>(function);
        return true;
    }
    return false;
}

bool ComputeFrameBase(_CCallFunction& frame)
{
    if (!frame.function || !frame.function->frameBase.present)
        return false;
    SDwarfLocation location;
    if (!EvaluateFrameLocation(frame.function->frameBase, frame, location))
        return false;
    // A register location means that the base is the register's content, so it is read. Otherwise
    // the evaluated number is the base itself: register 14 plus 8, with 0x7000 in the register,
    // gives 0x7008 and nothing is loaded from there.
    frame.frameBase =
        location.kind == SDwarfLocation::KIND_REGISTER ? ReadFrameRegister(location.value) : location.value;
    return true;
}

// Gives the place where the return address is kept, not the address itself. The expression may ask
// for the frame base, so ComputeFrameBase should have run on the frame before.
bool GetReturnAddressLocation(SDwarfLocation& out, _CCallFunction& frame)
{
    if (!frame.function || !frame.function->returnAddress.present)
        return false;
    return EvaluateFrameLocation(frame.function->returnAddress, frame, out);
}

// ---- Lookups ----

CEntrySubProgram* FindFunctionByAddress(SCodeRange* out, uint32_t address)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units)
        return nullptr;
    // The first unit in order that has a function at the address wins. The callee tests the code
    // ranges before it reads a unit, so this walk does not read the units whose ranges miss the
    // address.
    for (int32_t u = 0; u < units->GetCount(); ++u) {
        SUnitAddress ua{u, address};
        if (CEntrySubProgram* function = FindFunctionByAddressInUnit(out, ua))
            return function;
    }
    return nullptr;
}

CEntrySubProgram* FindFunctionByAddressInUnit(SCodeRange* out, const SUnitAddress& ua)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || ua.unit < 0 || ua.unit >= units->GetCount())
        return nullptr;
    CCompilationUnit& unit = (*units)[ua.unit];
    // The range test comes first because it works on a unit not read yet; EnsureParsed may have to
    // read the whole unit.
    if (!CodeRangeOf(unit, ua.address) || !unit.EnsureParsed())
        return nullptr;
    for (int32_t i = 0; i < unit.subPrograms.GetCount(); ++i) {
        CEntrySubProgram& function = unit.subPrograms[i];
        // The same unsigned test as for code ranges. A declaration has equal low and high
        // addresses, hence length 0, and can never match.
        if (ua.address - function.lowAddress < function.highAddress - function.lowAddress) {
            if (out)
                *out = SCodeRange{function.lowAddress, function.highAddress - function.lowAddress};
            return &function;
        }
    }
    return nullptr;
}

// Asks the units for a name: with units read on demand, first those whose public names hold the
// name, then every unit in order; with units read at load, every unit in order. The question
// returns true when the unit answered. byNameBytes: the question is answered only by an entry that
// carries the name itself (its own, or lent by an entry it refers to), so that a unit not read yet
// whose bytes hold no form of the name is passed over unread (see MayNameEntry).
template <class Question>
bool AskUnitsForName(CCompilationUnitList& units, const char* name, Question question,
                     bool byNameBytes = false)
{
    SNameBytes nameBytes;
    // The first unit answers for the whole list here: either the units are read on demand or they
    // are not.
    if (units.GetCount() > 0 && units[0].IsDeferred()) {
        TCArrayList<int32_t, 4> candidates;
        units.FindUnitsOfName(name, candidates);
        // A candidate that says no is asked again in the full walk below, so a question must bear
        // being put twice to the same unit and should report nothing before it is sure of its
        // answer.
        for (int32_t u : candidates)
            if (units[u].EnsureParsed() && question(u, units[u]))
                return true;
        // A name the symbol table and the public names do not know ends here.
        if (!units.MayDefineName(name))
            return false;
        if (byNameBytes)
            units.FindNameBytes(name, nameBytes);
    }
    // A unit read only to be asked is given back unless it answered, so that a name no unit
    // defines does not keep every unit. The bytes of the units passed over unread need not stay
    // resident either: nothing points into them (given back a run of units at a time, before the
    // next unit is read).
    CUnitPagesRun passed;
    for (int32_t u = 0; u < units.GetCount(); ++u) {
        // A unit is passed over only if the name's bytes were looked up and the unit is still
        // unread. One that is already read costs little to ask, so it is asked in any case.
        if (nameBytes.known && !units[u].IsParsed() && !units.MayNameEntry(u, nameBytes)) {
            passed.Add(units, u);
            continue;
        }
        passed.GiveBack(units);
        CUnitVisit visit(units, u);
        if (units[u].EnsureParsed() && question(u, units[u])) {
            // The answer usually points at an entry inside this unit, as the two callers below do
            // with found, so the unit must not be given back when the visit ends.
            visit.Keep();
            return true;
        }
    }
    // Covers the units passed over after the last one that was read.
    passed.GiveBack(units);
    return false;
}

CEntrySubProgram* FindFunctionByName(CObjectMediator* mediator, const char* name)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || !name)
        return nullptr;
    CEntrySubProgram* found = nullptr;
    // The name bytes are not used for functions: a display name can be put together from a scope
    // prefix and a plain name, so a unit may define it without holding the full text anywhere.
    AskUnitsForName(*units, name, [&](int32_t, CCompilationUnit& unit) {
        for (int32_t i = 0; i < unit.subPrograms.GetCount(); ++i) {
            CEntrySubProgram& function = unit.subPrograms[i];
            // A declaration (no code) has no address to report.
            if (function.highAddress == function.lowAddress)
                continue;
            // A fresh string is needed in each round, since GetFunctionDisplayName appends to it
            // on some paths and the names of two functions would run together.
            std::string display;
            GetFunctionDisplayName(display, &function);
            if (display != name)
                continue;
            if (mediator)
                SetMemoryLocation(mediator, function.lowAddress);
            found = &function;
            return true;
        }
        return false;
    });
    return found;
}

CDebugObject* FindGlobalVariable(CObjectMediator* mediator, const char* name)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || !name)
        return nullptr;
    CDebugObject* found = nullptr;
    // Without "::" in the query no qualified name can equal a plain query in a nested scope, so
    // the costlier building of qualified names is left out.
    const bool qualifiedQuery = std::strstr(name, "::") != nullptr;
    const auto answers = [&](int32_t, CCompilationUnit& unit) {
        for (int32_t i = 0; i < unit.variables.GetCount(); ++i) {
            CEntryVariable& variable = unit.variables[i];
            uint32_t address = 0;
            // The static address is the entry ticket: a declaration without a location, or a
            // variable whose place depends on a frame, is passed over even when its name fits.
            if (!IsFileScope(&variable) || !StaticAddressOf(*units, unit, variable, address))
                continue;
            const char* own = variable.GetName();
            if (!own)
                continue;
            // The plain name, or the scope-qualified name the global-variables list shows
            // ("geometry::Counter::instances").
            std::string qualified;
            if (std::strcmp(own, name) != 0 &&
                (!qualifiedQuery || !GetQualifiedName(qualified, &variable) || qualified != name))
                continue;
            if (mediator)
                SetMemoryLocation(mediator, address);
            CDebugObject* type = variable.GetType();
            if (!type)
                return true;
            if (mediator)
                mediator->SetType(type);
            found = &variable;
            return true;
        }
        return false;
    };
    // Only a variable named so answers: the units are looked for by the bytes of the name.
    AskUnitsForName(*units, name, answers, !qualifiedQuery);
    return found;
}

// ---- Reports ----

const char* UnitMainPath(CDebugSourceFileList* files, int32_t u, CCompilationUnit& unit)
{
    // The caller must pass an index that is not negative; only the upper end is tested here.
    if (!files || u >= files->GetCount())
        return "";
    CFileNameList& list = (*files)[u];
    const char* unitName = unit.compileUnit.name;
    // Without a name in the compile-unit entry, the first real file of the line table stands in.
    // That is entry 1, as entry 0 is the empty name, so the list needs at least two entries.
    if (!unitName)
        unitName = list.GetCount() >= 2 ? list[1].path.c_str() : "";
    // This changes the list, not just the answer: the match becomes its main file. If nothing
    // matches, the earlier main file stays and its path is returned. The pointer returned below
    // belongs to the list's string.
    list.SetMainFile(unitName);
    return list.mainFile < list.GetCount() ? list[list.mainFile].path.c_str() : "";
}

namespace {

// What one unit holds for the symbol listings, reported while the unit is visited.
void ReportUnitFunctions(CObjectMediator* mediator, CDebugSourceFileList* files, int32_t u,
                         CCompilationUnit& unit)
{
    // The unit is emitted first, as the parent, and its functions follow between BeginChildren and
    // EndChildren. Next closes an item, so the one after EndChildren closes the unit. Keep these
    // calls paired when adding an early exit.
    SetMemoryLocation(mediator, unit.compileUnit.lowAddress);
    mediator->SetName(UnitMainPath(files, u, unit));
    mediator->SetUnitIndex(u);
    mediator->Emit();
    mediator->BeginChildren();
    // EnsureParsed stands in the loop condition so that a unit which cannot be read still shows as
    // a parent, with no functions under it. The calls around the loop run either way.
    for (int32_t i = 0; unit.EnsureParsed() && i < unit.subPrograms.GetCount(); ++i) {
        CEntrySubProgram& function = unit.subPrograms[i];
        if (function.lowAddress == function.highAddress)
            continue;
        mediator->SetObject(&function);
        // Externally visible functions get scope kind 2 and the others 3; a definition whose
        // declaration carries the external flag counts as external.
        mediator->SetScopeKind(IsExternalFunction(&function) ? 2 : 3);
        SetMemoryLocation(mediator, function.lowAddress);
        mediator->SetName(function.GetName());
        mediator->Emit();
        mediator->Next();
    }
    mediator->EndChildren();
    mediator->Next();
}

void ReportUnitGlobals(CObjectMediator* mediator, CCompilationUnitList& units, int32_t u,
                       CCompilationUnit& unit)
{
    mediator->SetUnitIndex(u);
    for (int32_t i = 0; unit.EnsureParsed() && i < unit.variables.GetCount(); ++i) {
        CEntryVariable& variable = unit.variables[i];
        uint32_t address = 0;
        // The same two tests as in FindGlobalVariable, so the listing leaves out the variables
        // which that lookup would not find either.
        if (!IsFileScope(&variable) || !StaticAddressOf(units, unit, variable, address))
            continue;
        mediator->SetObject(&variable);
        mediator->SetScopeKind(2);
        SetMemoryLocation(mediator, address);
        mediator->SetName(variable.GetName());
        // A variable without a type is still reported, with its address and name; the type, size
        // and type name are simply not set for it.
        if (CDebugObject* type = variable.GetType()) {
            mediator->SetType(type);
            mediator->SetByteSize(type->GetSize());
            STypeText text;
            if (type->BuildTypeText(&text))
                mediator->SetTypeName(text.text.c_str());
        }
        mediator->Emit();
        mediator->Next();
    }
}

void ReportUnitLabels(CObjectMediator* mediator, CCompilationUnitList& units, CCompilationUnit& unit)
{
    for (int32_t i = 0; unit.EnsureParsed() && i < unit.labels.GetCount(); ++i) {
        CEntryLabel& label = unit.labels[i];
        if (!label.name)
            continue;
        uint32_t address = label.lowAddress;
        // A label normally carries its address. If it does not, its location expression is checked
        // without a frame and used only when it comes to a plain address; otherwise the label is
        // left out.
        if (!label.hasLowAddress) {
            if (!label.location.present)
                continue;
            CLocationChecker checker(UnitContext(units, unit), label.location);
            checker.RunExpression();
            if (checker.GetKind() != CLocationChecker::KIND_ADDRESS)
                continue;
            address = checker.GetValue();
        }
        mediator->SetScopeKind(label.external ? 2 : 3);
        SetMemoryLocation(mediator, address);
        mediator->SetName(label.name);
        mediator->SetTypeName("");
        mediator->Emit();
        mediator->Next();
    }
}

}  // namespace

// The result can be dropped here and in the two functions below: without a monitor nobody can
// cancel, and cancelling is the one way to a false result.
void ReportFunctions(CObjectMediator* mediator) { ReportProgramSymbols(mediator, nullptr, nullptr); }

void ReportGlobalVariables(CObjectMediator* mediator) { ReportProgramSymbols(nullptr, mediator, nullptr); }

void ReportLabels(CObjectMediator* mediator) { ReportProgramSymbols(nullptr, nullptr, mediator); }

bool ReportProgramSymbols(CObjectMediator* functions, CObjectMediator* globals, CObjectMediator* labels,
                          IProgressMonitor* monitor)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    // With no program or no mediator there is nothing to report, and that counts as complete.
    if (!units || (!functions && !globals && !labels))
        return true;
    if (monitor)
        monitor->Begin(static_cast<uint32_t>(units->GetCount()));
    for (int32_t u = 0; u < units->GetCount(); ++u) {
        // Cancelling is looked at between units, so the units already reported are whole. The
        // position counts finished units: with three units it goes 0, 1, 2 and, after the loop, 3.
        if (monitor) {
            if (monitor->IsCancelled())
                return false;
            monitor->SetPosition(static_cast<uint32_t>(u));
        }
        ReportUnitSymbols(functions, globals, labels, u);
    }
    if (monitor)
        monitor->SetPosition(static_cast<uint32_t>(units->GetCount()));
    return true;
}

std::string GetUnitMainSourcePath(int32_t unitIndex)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || unitIndex < 0 || unitIndex >= units->GetCount())
        return std::string();
    // The path is copied into the returned string, so it stays good after the lists are cleared.
    // The call also sets the main file of the unit's list.
    return UnitMainPath(GetSourceFileList(), unitIndex, (*units)[unitIndex]);
}

void ReportUnitSymbols(CObjectMediator* functions, CObjectMediator* globals, CObjectMediator* labels,
                       int32_t unitIndex)
{
    CCompilationUnitList* units = GetCurrentUnitList();
    if (!units || unitIndex < 0 || unitIndex >= units->GetCount())
        return;
    // The visit spans all three reports and is not told to keep the unit, so a mediator must not
    // hold on to an entry pointer once this function has returned.
    CUnitVisit visit(*units, unitIndex);
    if (functions)
        ReportUnitFunctions(functions, GetSourceFileList(), unitIndex, visit.unit);
    if (globals)
        ReportUnitGlobals(globals, *units, unitIndex, visit.unit);
    if (labels)
        ReportUnitLabels(labels, *units, visit.unit);
}

bool ReadThisPointer(uint32_t* out)
{
    if (!HasCallChain())
        return false;
    const _CCallFunction* frame = GetSelectedFrame();
    if (!frame || !frame->function)
        return false;
    CDebugObject* parameter = frame->function->FindThisParameter();
    if (!parameter)
        return false;
    const SKeptLocation& attribute = static_cast<CEntryFormalParameter*>(parameter)->location;
    if (!attribute.present)
        return false;
    SDwarfLocation location;
    if (!EvaluateFrameLocation(attribute, *frame, location))
        return false;
    // In a register the pointer is the register's content; in memory the location is where the
    // pointer is stored, so one more read is needed. A location of 0x7F10 gives the long kept at
    // 0x7F10, not 0x7F10 itself.
    if (location.kind == SDwarfLocation::KIND_REGISTER) {
        *out = ReadFrameRegister(location.value);
        // A caller's "this" in a register the call clobbered is not known.
        if (WasRegisterClobbered())
            return false;
    } else if (location.kind == SDwarfLocation::KIND_MEMORY) {
        *out = ReadCachedLong(location.value & ~3u);
    } else {
        return false;
    }
    return true;
}

bool ReportVariableByName(CObjectMediator* mediator, const char* name, bool declaredBefore)
{
    // State 1 is set when there is no call chain or the name leads to nothing reportable. State 2
    // is set when the position, the place or the type needed for the value cannot be had.
    if (!HasCallChain()) {
        mediator->SetState(1);
        return false;
    }
    const _CCallFunction& frame = *GetSelectedFrame();
    CCompilationUnitList* units = GetCurrentUnitList();
    CCompilationUnit& unit = (*units)[frame.unitIndex];
    if (!unit.compileUnit.statementProgram || !frame.codeRange || !frame.scope) {
        mediator->SetState(2);
        return false;
    }
    // The line machine takes its decoders through a reader, so this one is empty and serves only
    // to carry the byte order.
    CMemoryReader decoders(units->GetDecoders(), nullptr, 0);
    CLineStateMachine machine(decoders, unit.addressSize, *unit.compileUnit.statementProgram);
    // The address the frame was located by: its PC, or the call instruction in an outer frame.
    if (!machine.FindLineForAddress(frame.pcOffset + unit.compileUnit.lowAddress, frame.codeRange->start)) {
        mediator->SetState(2);
        return false;
    }
    // The search starts from the frame's innermost scope. The file and line of the frame's
    // position go along with declaredBefore, so the line must have been found before the query is
    // made.
    SVariableQuery query;
    query.name = name;
    query.file = static_cast<int>(machine.file);
    query.line = static_cast<int>(machine.line);
    query.declaredBefore = declaredBefore;
    if (!frame.scope->FindVariable(&query) || !query.found) {
        mediator->SetState(1);
        return false;
    }
    CDebugObject* entry = query.found;
    if (entry->tag == DW_TAG_FormalParameter || entry->tag == DW_TAG_Variable) {
        mediator->SetObject(entry);
        mediator->SetScopeKind(entry->parent && entry->parent->tag == DW_TAG_CompileUnit ? 2 : 3);
        const SKeptLocation* attribute = LocationOf(entry);
        SDwarfLocation location;
        // The constant is tried only when the entry has no location. A location that is present
        // but cannot be evaluated at this pc does not fall back to it, and the variable ends in
        // state 2.
        const bool located = attribute && attribute->present
            ? EvaluateFrameLocation(*attribute, frame, location)
            : ConstantLocationOf(entry, units->GetDecoders(), location);
        if (!located) {
            mediator->SetState(2);
            return false;
        }
        // The location is handed over before the type is examined, so a variable with a missing or
        // unfitting type still leaves its place with the mediator.
        mediator->SetLocation(&location);
        CDebugObject* type = entry->GetType();
        if (!type || !ValueFitsType(location, type)) {
            mediator->SetState(2);
            return false;
        }
        mediator->SetType(type);
        SValueContext context(mediator, &location);
        type->ReportValue(&context);
        return true;
    }
    // The name was found as a member of the class whose function is running, so its address comes
    // from the object: with "this" at 0x3000 and memberOffset 8, the member is at 0x3008.
    if (entry->tag == DW_TAG_Member) {
        mediator->SetScopeKind(4);
        uint32_t self = 0;
        if (!ReadThisPointer(&self)) {
            mediator->SetState(2);
            return false;
        }
        SDwarfLocation location;
        location.SetMemory(self + query.memberOffset);
        SValueContext context(mediator, &location);
        return entry->ReportAsMember(&context);
    }
    mediator->SetState(1);
    return false;
}

bool ReportVariableAt(CObjectMediator* mediator, CDebugObject* entry, uint32_t address)
{
    // Without a chain, evaluation falls back to the default context, which may still belong to
    // another unit. It is set from this entry's unit before the type is asked for its value.
    if (!HasCallChain())
        RefreshEvaluationContextFromEntry(entry);
    SDwarfLocation location;
    location.SetMemory(address);
    mediator->SetLocation(&location);
    mediator->SetObject(entry);
    CDebugObject* type = entry->GetType();
    if (!type) {
        mediator->SetState(2);
        return false;
    }
    mediator->SetType(type);
    SValueContext context(mediator, &location);
    type->ReportValue(&context);
    return true;
}

bool ReportMemberExpressionAnyFrame(CObjectMediator& mediator, const SDwarfLocation& location,
                                    CDebugObject* entry, ExpressionScanner& scanner)
{
    // The value context takes a pointer it may write through, and the caller's location is const,
    // so a copy is passed.
    SDwarfLocation copy = location;
    SValueContext context(&mediator, &copy);
    return entry->ResolveExpression(&context, &scanner);
}

bool ReportMemberExpression(CObjectMediator& mediator, const SDwarfLocation& location, CDebugObject* entry,
                            ExpressionScanner& scanner)
{
    // The one difference from the function above: this one insists on a call chain and reports
    // state 1 without it.
    if (!HasCallChain()) {
        mediator.SetState(1);
        return false;
    }
    return ReportMemberExpressionAnyFrame(mediator, location, entry, scanner);
}

bool ReportChildren(CObjectMediator* mediator, const SExpansionContext& expansion)
{
    if (!expansion.type)
        return false;
    // Children may have location expressions of their own, so the default context has to fit the
    // type's unit before they are reported, as in ReportVariableAt.
    if (!HasCallChain())
        RefreshEvaluationContextFromEntry(expansion.type);
    SDwarfLocation copy = expansion.location;
    SValueContext context(mediator, &copy);
    return expansion.type->ReportChildren(&context);
}

// ---- Entry helpers ----

CDebugObject* GetEntryType(CDebugObject* entry) { return entry ? entry->GetType() : nullptr; }

bool GetTypeText(std::string& out, CDebugObject* type)
{
    STypeText text;
    const bool built = type && type->BuildTypeText(&text);
    // The text is assigned in both cases, so what out held before is lost even when the result is
    // false.
    out = text.text;
    return built;
}

// Like its neighbours, this helper accepts a null entry and answers with the neutral value, so
// callers can pass on a failed lookup untested.
uint32_t GetEntrySize(CDebugObject* entry) { return entry ? entry->GetSize() : 0; }

int GetEntryValueClass(CDebugObject* entry) { return entry ? entry->GetValueClass() : 0; }

bool IsReferenceEntry(CDebugObject* entry) { return entry && entry->IsReference(); }

bool NameMatchesEntry(const char* text, const char* name, CDebugObject* entry)
{
    return text && name && MatchQualifiedName(text, name, entry);
}

// The sources are tried in order: the public name, a plain name that already contains "::", then
// scope prefix plus plain name. The result tells whether the display name differs from the plain
// one, not whether a name was found. Callers should pass an empty string, because two of the paths
// append to it.
bool GetFunctionDisplayName(std::string& out, CDebugObject* entry)
{
    if (!entry || entry->tag != DW_TAG_SubProgram)
        return false;
    auto* function = static_cast<CEntrySubProgram*>(entry);
    const char* plain = function->GetName();
    if (const char* publicName = function->GetPublicName()) {
        out = publicName;
        return !plain || std::strcmp(plain, publicName) != 0;
    }
    if (!plain)
        return false;
    if (std::strstr(plain, "::")) {
        out += plain;
        return false;
    }
    std::string prefix;
    bool result = false;
    // The prefix brings its own separator: "Counter::" and "get" give "Counter::get" and true.
    // When no prefix can be built, the plain name is added alone and the result is false.
    if (function->BuildScopePrefix(prefix)) {
        out = prefix;
        result = true;
    }
    out += plain;
    return result;
}

bool GetQualifiedName(std::string& out, CDebugObject* entry)
{
    const char* name = entry ? GetEntryName(entry) : nullptr;
    if (!name)
        return false;
    std::string prefix;
    // Here a missing prefix is a failure, unlike in GetFunctionDisplayName, and out stays
    // untouched.
    if (!entry->BuildScopePrefix(prefix))
        return false;
    out = prefix + name;
    return true;
}

bool GetDeclarationPosition(SSourcePosition& out, CDebugObject* entry)
{
    if (!entry)
        return false;
    uint32_t file = 0, line = 0;
    if (entry->tag == DW_TAG_FormalParameter) {
        auto* parameter = static_cast<CEntryFormalParameter*>(entry);
        // A parameter of an inlined or separately described function may have its declaration only
        // on its abstract origin. The chain is followed to the first entry with both file and
        // line, and the depth limit ends a chain that runs in a circle.
        for (int depth = 0; parameter && depth < CChainDepth::kLimit; ++depth) {
            if (parameter->declFile && parameter->declLine) {
                file = parameter->declFile, line = parameter->declLine;
                break;
            }
            parameter = static_cast<CEntryFormalParameter*>(parameter->abstractOrigin.Get());
        }
    } else if (entry->tag == DW_TAG_Member) {
        auto* member = static_cast<CEntryMember*>(entry);
        file = member->declFile, line = member->declLine;
    } else if (entry->tag == DW_TAG_Variable) {
        // The position is read from the entry that GetDeclarationEntry names, which need not be
        // the variable's own entry; if there is none, file and line stay 0 and the test below
        // fails.
        if (auto* declaration =
                static_cast<CEntryVariable*>(static_cast<CEntryVariable*>(entry)->GetDeclarationEntry()))
            file = declaration->declFile, line = declaration->declLine;
    } else {
        return false;
    }
    // Zero means no file or no line, so half a position is refused and out is not touched.
    if (!file || !line)
        return false;
    CCompilationUnit* unit = UnitOfEntry(entry);
    out.unit = unit ? unit->unitIndex : 0;
    out.file = static_cast<int>(file);
    out.line = static_cast<int>(line);
    out.address = 0;
    return true;
}
