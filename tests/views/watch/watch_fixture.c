/* The watch pane's program: globals of every base type, bit fields, a structure with an array, a
   union, an enumeration and a pointer to itself, a large array, and a local that hides a global.
   Built by the test for both byte orders. */
enum colour { RED = 1, GREEN = 2, BLUE = 40 };

struct flags {
    unsigned int ready : 1;
    signed int level : 3;
    unsigned int count : 12;
    signed int delta : 7;
};

struct point {
    short x;
    short y;
};

union word {
    unsigned int whole;
    unsigned char bytes[4];
};

struct shape {
    char name[8];
    struct point corner[2];
    struct flags flags;
    union word raw;
    enum colour colour;
    struct shape *next;
    double area;
};

char g_char = 'A';
signed char g_schar = -7;
unsigned char g_uchar = 200;
short g_short = -1234;
unsigned short g_ushort = 54321;
int g_int = -123456;
unsigned int g_uint = 3000000000u;
long g_long = -7654321;
unsigned long g_ulong = 123456789;
long long g_llong = -1234567890123LL;
unsigned long long g_ullong = 0xFEDCBA9876543210ULL;
float g_float = 1.25f;
double g_double = -2.5e-3;
_Bool g_bool = 1;
enum colour g_colour = GREEN;
int *g_pointer = &g_int;
struct flags g_flags = { 1, -2, 1000, -50 };
struct shape g_shape = { "box", { { 1, 2 }, { 3, 4 } }, { 0, 3, 17, 63 }, { 0x11223344 }, BLUE, &g_shape, 12.5 };
int g_big[5000];
int count = 7;

int stop_here(int depth)
{
    int count = depth * 3;
    volatile int later;
    later = count + g_int;
    return later; /* the stop */
}

int main(void)
{
    return stop_here(5) + g_big[1];
}
