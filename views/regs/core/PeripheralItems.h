#pragma once
// The rows of the peripheral pane and their rules without any widget: one _CPeripheralItem per
// module, register or bit field of the CPU's peripheral file, the "read active" marks, the reads
// (only active registers after a stop or a refresh; others on "Read Immdiate" or a click on their
// icon), the changed marks, and the writes of an edited register or bit field.
//
// Reading a peripheral register can change the peripheral's state (a flag cleared by the read, a
// FIFO that moves on), so nothing here reads a register the user did not ask for. Writes are
// allowed while the core runs: taking the probe link pauses the worker, not the program.
//
// How the pane uses it: Build the rows from the reader's modules and hand the nodes to the tree,
// which owns the items from then on (the items keep plain links to their parent and children; all
// of them go together at the next rebuild, after Clear). The operations that take the probe link
// themselves report a CError with ReportError; those marked "needs the link" let it pass.

#include "shell/controls/core/ItemText.h"
#include "views/regs/core/PeripheralFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class EPeripheralKind : uint8_t { Module = 0, Byte = 1, Word = 2, Long = 3, Field = 4 };

// The images of modules and registers (bit fields have none); the image after each is the same
// one selected.
constexpr int kPeripheralImageActive = 0;
constexpr int kPeripheralImageInactive = 2;

class _CPeripheralItem : public CTreeItemText {
public:
    static std::unique_ptr<_CPeripheralItem> Module(const std::string& name, const std::string& description);
    static std::unique_ptr<_CPeripheralItem> Register(const std::string& name, uint32_t address,
                                                      EPeripheralSize size, const std::string& description);
    // Width 1-32 with msb + 1 >= width and msb < 32.
    static std::unique_ptr<_CPeripheralItem> Field(const std::string& name, uint32_t msb, uint32_t width,
                                                   const std::string& description);

    // Column 0 the name, 1 the value, 2 the location.
    int GetColumnCount() const override { return 3; }
    bool IsChanged() const override { return m_changed; }
    std::string GetText(int column) const override;
    int GetImage() const override;

    EPeripheralKind Kind() const { return m_kind; }
    bool IsModule() const { return m_kind == EPeripheralKind::Module; }
    bool IsField() const { return m_kind == EPeripheralKind::Field; }
    bool IsRegister() const { return !IsModule() && !IsField(); }
    bool IsActive() const { return m_active; }
    const std::string& Description() const { return m_description; }
    uint32_t Address() const { return m_address; }
    // A register's size in bytes (1, 2 or 4); 0 for others.
    uint32_t ByteSize() const;
    uint32_t Position() const { return m_position; }
    uint32_t Width() const { return m_width; }
    uint32_t Mask() const { return m_mask; }
    uint32_t LastValue() const { return m_last; }

    _CPeripheralItem* Parent() const { return m_parent; }
    const std::vector<_CPeripheralItem*>& Children() const { return m_children; }
    // The register a register or bit field belongs to (itself for a register); null for a module.
    _CPeripheralItem* OwningRegister();

    // Links a register under its module or a field under its register.
    void AddChild(_CPeripheralItem* child);
    // The active flag (and with it the image).
    void SetReadActive(bool on) { m_active = on; }

    // A register's new value: every field takes its bits, marked changed when they differ from
    // the last value; the register is marked changed and takes the value when it differs, else
    // its mark is cleared.
    void ShowValue(uint32_t value);
    // A register's fields take their bits of the value, marked changed when they differ from the
    // last value; the register's own text and value stay.
    void ShowFieldValues(uint32_t value);
    // Keeps a value read from the target as the register's last value without showing it.
    void SetLastValue(uint32_t value) { m_last = value; }

    // Checks an edited text: 0 and the value when it is taken, else the id of the refusal message
    // ("Illegal Value Expression" when it is no hexadecimal number, "Illegal Value" for a value
    // wider than the register or the field: it is refused, never cut to fit).
    uint32_t ParseValue(const std::string& text, uint32_t& value) const;

private:
    void FormatValue(uint32_t value);

    std::string m_name;
    std::string m_valueText;
    std::string m_location;
    std::string m_description;
    EPeripheralKind m_kind = EPeripheralKind::Module;
    bool m_active = false;
    bool m_changed = false;
    uint32_t m_address = 0;
    uint32_t m_position = 0;
    uint32_t m_width = 0;
    uint32_t m_mask = 0;
    uint32_t m_last = 0;
    _CPeripheralItem* m_parent = nullptr;
    std::vector<_CPeripheralItem*> m_children;
};

// One row of the tree to be built, with its children.
struct SPeripheralNode {
    std::unique_ptr<_CPeripheralItem> item;
    std::vector<SPeripheralNode> children;
};

class CPeripheralItems {
public:
    // The rows of the modules as read from the peripheral file, every one inactive with value 0.
    std::vector<SPeripheralNode> Build(const std::vector<SPeripheralModule>& modules);
    // Forgets the rows (before the tree deletes them).
    void Clear() { m_modules.clear(); }
    const std::vector<_CPeripheralItem*>& Modules() const { return m_modules; }
    bool Empty() const { return m_modules.empty(); }

    // A register: its flag, then its module is active exactly when one of its registers is. A
    // module: its flag and those of all its registers.
    static void ReadActivate(_CPeripheralItem* item, bool on);
    void ReadActivateAll(bool on);
    // Reads a register by its size and shows the value. Needs the link.
    static void ReadRegisterValue(_CPeripheralItem* reg);
    // Makes a register (with its module) or a module (with all its registers) active and reads
    // it. Needs the link.
    static void ActivateAndRead(_CPeripheralItem* item);
    // Reads every active register. Needs the link.
    void RefreshActiveRegisters();
    // The memory-change refresh is on: a target refresh or a memory change reads the active
    // registers again.
    bool IsRefreshEnabled() const { return m_memoryRefresh; }

    // A click on the icon of a module or register: an active one becomes inactive; an inactive one
    // becomes active and, while the core is halted, is read at once.
    static void ToggleReadActive(_CPeripheralItem* item);
    // "Read Immdiate" of a register or of a module's registers, and "Read Immdiate All".
    static void ReadImmediate(_CPeripheralItem* item);
    void ReadImmediateAll();

    // Checks and writes an edited text; false when it was refused or the write failed (the
    // message was shown). A module takes any text and changes nothing.
    static bool CommitEdit(_CPeripheralItem* item, const std::string& text);
    // The edited text of the selected row (null: none): the commit, then the notice of the
    // written memory. 0 when the editor may close, 1 when it stays open.
    intptr_t OnValueEdited(_CPeripheralItem* item, const std::string& text);

private:
    static bool WriteRegisterValue(_CPeripheralItem* reg, uint32_t value);
    static bool MergeField(_CPeripheralItem* field, uint32_t fieldValue);

    std::vector<_CPeripheralItem*> m_modules;
    bool m_memoryRefresh = true;
};

// The mask of a field: width bits from the position; a field of 32 bits takes all of them.
uint32_t PeripheralFieldMask(uint32_t position, uint32_t width);
