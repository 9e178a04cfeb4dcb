// Windows constants the library quotes, under their Windows names and values.
#pragma once

#include <cstdint>

// Message box types and results.
constexpr uint32_t MB_OK = 0x00000000;
// The button sets are consecutive numbers in the low four bits, not flags: mask with MB_TYPEMASK
// and compare for equality. A type of 0x24 gives 0x24 & 0x0F = 4, which is MB_YESNO, with the
// question icon in the next four bits.
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x00000002;
constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_RETRYCANCEL = 0x00000005;
constexpr uint32_t MB_TYPEMASK = 0x0000000F;
// Icons are also numbers within a field. MB_ICONEXCLAMATION (0x30) contains the bits of both
// MB_ICONHAND and MB_ICONQUESTION, so a plain bit test would take a warning for an error; mask
// with MB_ICONMASK first.
constexpr uint32_t MB_ICONHAND = 0x00000010;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x00000020;
constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x00000040;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0x000000F0;
// Button 1 is the zero value of its field, so a type that names no default button selects the
// first.
constexpr uint32_t MB_DEFBUTTON1 = 0x00000000;
constexpr uint32_t MB_DEFBUTTON2 = 0x00000100;
constexpr uint32_t MB_DEFBUTTON3 = 0x00000200;
constexpr uint32_t MB_DEFMASK = 0x00000F00;
constexpr uint32_t MB_APPLMODAL = 0x00000000;
constexpr uint32_t MB_SYSTEMMODAL = 0x00001000;
constexpr uint32_t MB_TASKMODAL = 0x00002000;

// Results start at 1 because the Windows message box call returns 0 when it fails.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// Platform ids of the version record.
constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// Window messages.
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;

// Coordinates packed in a message parameter are signed 16-bit values, but these two return them
// unsigned: -5 comes back as 65531 until the caller casts it to int16_t. Bits above the low 32 are
// ignored, so 0x00120034 gives 0x34 here and 0x12 from HIWORD.
constexpr uint16_t LOWORD(uint64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HIWORD(uint64_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// The halves are joined as unsigned 32-bit values before widening, so the result is not negative
// even when hi has its top bit set: lo 1 and hi 0xFFFF give 0xFFFF0001, with the upper 32 bits
// zero.
constexpr int64_t MAKELPARAM(uint32_t lo, uint32_t hi) { return static_cast<int64_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr uint64_t MAKEWPARAM(uint32_t lo, uint32_t hi) { return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16); }
// The sublanguage sits above ten bits of primary language: primary 9 and sub 1 give 0x0409. The
// primary is not masked, so it must stay below 0x400 or it would spill into the sublanguage.
constexpr uint16_t MAKELANGID(uint16_t primary, uint16_t sub) { return static_cast<uint16_t>((sub << 10) | primary); }

// Window messages.
constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
                   WM_QUIT = 0x0012, WM_SETCURSOR = 0x0020, WM_DISPLAYCHANGE = 0x007E,
                   WM_NCDESTROY = 0x0082, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_KEYDOWN = 0x0100,
                   WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                   WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_INITMENU = 0x0116,
                   WM_INITMENUPOPUP = 0x0117, WM_MOUSEMOVE = 0x0200, WM_LBUTTONUP = 0x0202, WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212,
                   WM_ENTERSIZEMOVE = 0x0231, WM_EXITSIZEMOVE = 0x0232, WM_QUERYNEWPALETTE = 0x030F,
                   WM_PALETTECHANGED = 0x0311, WM_USER = 0x0400;

// System commands (compared as wParam & 0xFFF0).
constexpr uint32_t SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                   SC_CLOSE = 0xF060, SC_MOUSEMENU = 0xF090, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120,
                   SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170;

// Carried in the low word of WM_ACTIVATE's wParam; the high word tells whether the window is
// minimized, so take LOWORD before comparing.
constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Bits of a mouse message's wParam, which may be set together: a shift-drag with the left button
// carries 0x0005.
constexpr uint32_t MK_LBUTTON = 0x0001, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;
constexpr uint32_t HTCLIENT = 1;
// PM_NOREMOVE is zero and cannot be tested as a bit; its meaning is the absence of PM_REMOVE.
constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOYIELD = 2;

// Virtual keys.
constexpr uint32_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                   VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                   VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                   VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                   VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
                   VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70,
                   VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A,
                   VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
                   VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF,
                   VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
                   VK_OEM_102 = 0xE2;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_VISIBLE = 0x10000000,
                   WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000, WS_CAPTION = 0x00C00000,
                   WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_MINIMIZEBOX = 0x00020000,
                   WS_MAXIMIZEBOX = 0x00010000, WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008;
// Negative offsets select the window's own fields in Windows, so the index has to stay signed.
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20;

// Show commands are alternatives, not bits: SW_SHOWMAXIMIZED is 3, yet it does not combine 1 and
// 2.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4,
              SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9,
              SW_SHOWDEFAULT = 10;
// The SWP_NO flags switch parts of the call off, so passing 0 moves, resizes, restacks and
// activates the window at once.
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOACTIVATE = 0x0010,
                   SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t RDW_INVALIDATE = 0x0001, RDW_UPDATENOW = 0x0100;
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1;
constexpr uint32_t SPI_GETWORKAREA = 0x0030;

// Menus.
constexpr uint32_t MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_UNCHECKED = 0x0000, MF_BYCOMMAND = 0x0000,
                   MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008, MF_POPUP = 0x0010,
                   MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800;

// A resource ordinal, which Windows takes in place of a cursor name.
constexpr uint32_t IDC_ARROW = 32512;
constexpr uint32_t BLACK_BRUSH = 4;

// Process priority classes (no effect on this platform).
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x0020, HIGH_PRIORITY_CLASS = 0x0080, REALTIME_PRIORITY_CLASS = 0x0100;
