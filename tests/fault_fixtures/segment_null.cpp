// init_module loads a null selector into SEGMENT (-DSEGMENT=gs, fs, ds, es or
// ss). With -DREAD_THROUGH it then reads through it at .text+0x4: a general
// protection fault, caught with the register still null. Without, it
// returns 0 with the register left null: the C library reaches its thread
// data through %gs and the host its own data through %ds, so host code
// would fault on what the module left. Loading %ss faults at the load
// itself (.text+0x2): ring 3 refuses a null stack segment.
#define SEGMENT_TEXT(name) #name
#define SEGMENT_NAME(name) SEGMENT_TEXT(name)

asm(".text\n"
    ".globl init_module, cleanup_module\n"
    ".type init_module, @function\n"
    ".type cleanup_module, @function\n"
    "init_module:\n"
    "  xorl %eax, %eax\n"
    "  movw %ax, %" SEGMENT_NAME(SEGMENT) "\n"
#ifdef READ_THROUGH
    "  movl %" SEGMENT_NAME(SEGMENT) ":(%eax), %eax\n"
#endif
    "  ret\n"
    "cleanup_module:\n"
    "  ret\n");
