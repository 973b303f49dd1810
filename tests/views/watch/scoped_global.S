/* A C++ unit written by hand, since the tests' machines have no C++ cross compiler: the static
   member geometry::Counter::instances as g++ describes it in DWARF 2, a declaration inside the
   class inside the namespace and a definition at unit level that names it by
   DW_AT_specification and gives its address. A unit needs a line program: one instruction of
   no use gives it one. */

    .section .debug_line,"",@progbits
.Llines:

    .text
    .align 1
    .file 1 "scoped_global.cpp"
.Lcode:
    .loc 1 3 0
    rts
    nop

    .section .data
    .align 2
    .global _ZN8geometry7Counter9instancesE
_ZN8geometry7Counter9instancesE:
    .long 1234567

    .section .debug_abbrev,"",@progbits
.Labbrev:
    .uleb128 1              /* compile unit, with children */
    .uleb128 0x11
    .byte 1
    .uleb128 0x25, 0x08     /* producer, string */
    .uleb128 0x13, 0x0b     /* language, data1 */
    .uleb128 0x03, 0x08     /* name, string */
    .uleb128 0x10, 0x06     /* statement list, data4 */
    .byte 0, 0
    .uleb128 2              /* namespace, with children */
    .uleb128 0x39
    .byte 1
    .uleb128 0x03, 0x08
    .byte 0, 0
    .uleb128 3              /* class, with children */
    .uleb128 0x02
    .byte 1
    .uleb128 0x03, 0x08
    .uleb128 0x0b, 0x0b     /* byte size, data1 */
    .byte 0, 0
    .uleb128 4              /* static data member: a declaration */
    .uleb128 0x0d
    .byte 0
    .uleb128 0x03, 0x08
    .uleb128 0x49, 0x13     /* type, ref4 */
    .uleb128 0x3f, 0x0c     /* external, flag */
    .uleb128 0x3c, 0x0c     /* declaration, flag */
    .byte 0, 0
    .uleb128 5              /* base type */
    .uleb128 0x24
    .byte 0
    .uleb128 0x03, 0x08
    .uleb128 0x0b, 0x0b
    .uleb128 0x3e, 0x0b     /* encoding, data1 */
    .byte 0, 0
    .uleb128 6              /* variable: the member's definition */
    .uleb128 0x34
    .byte 0
    .uleb128 0x47, 0x13     /* specification, ref4 */
    .uleb128 0x02, 0x0a     /* location, block1 */
    .byte 0, 0
    .byte 0

    .section .debug_info,"",@progbits
.Lunit:
    .ualong .Lunit_end - .Lunit_start
.Lunit_start:
    .short 2
    .ualong .Labbrev
    .byte 4
    .uleb128 1
    .string "GNU C++17 (written by hand)"  /* the producer decides how locations are read */
    .byte 4                 /* DW_LANG_C_plus_plus */
    .string "scoped_global.cpp"
    .ualong .Llines
    .uleb128 2
    .string "geometry"
    .uleb128 3
    .string "Counter"
    .byte 1
.Lmember:
    .uleb128 4
    .string "instances"
    .ualong .Lint - .Lunit
    .byte 1
    .byte 1
    .byte 0                 /* end of Counter */
    .byte 0                 /* end of geometry */
.Lint:
    .uleb128 5
    .string "int"
    .byte 4
    .byte 5                 /* DW_ATE_signed */
    .uleb128 6
    .ualong .Lmember - .Lunit
    .byte 5
    .byte 3                 /* DW_OP_addr */
    .ualong _ZN8geometry7Counter9instancesE
    .byte 0                 /* end of the unit */
.Lunit_end:
