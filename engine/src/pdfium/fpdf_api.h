// PDFium's C interface, as far as this module calls it.
//
// PDFium ships no header here; it is opened at run time (quorl::Dylib) from libpdfium.so. The
// functions and structures below are declared from PDFium's published API (fpdfview.h,
// fpdf_text.h, fpdf_formfill.h, fpdf_edit.h, fpdf_annot.h, fpdf_flatten.h): same names, same parameter and result
// types, the handles as opaque pointers. Each declaration is proven against the real library by
// engine/tests/pdfium/pdfium_test.cpp.
#pragma once

#include <cstddef>

namespace quorl::pdfium::fpdf {

// Opaque handles.
struct Document_;
struct Page_;
struct TextPage_;
struct Bitmap_;
struct Form_;
struct Annotation_;
struct PageObject_;
struct PageObjectMark_;
using FPDF_DOCUMENT = Document_*;
using FPDF_PAGE = Page_*;
using FPDF_TEXTPAGE = TextPage_*;
using FPDF_BITMAP = Bitmap_*;
using FPDF_FORMHANDLE = Form_*;
using FPDF_ANNOTATION = Annotation_*;
using FPDF_PAGEOBJECT = PageObject_*;
using FPDF_PAGEOBJECTMARK = PageObjectMark_*;
using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_BYTESTRING = const char*;

// FPDF_GetLastError values.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// FPDF_GetFormType: no interactive form.
inline constexpr int FORMTYPE_NONE = 0;
// FPDFBitmap_CreateEx formats: 4 bytes per pixel, B G R A in memory.
inline constexpr int FPDFBitmap_BGRA = 4;
// FPDF_RenderPageBitmap flags.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;

// FPDFAnnot_GetSubtype values this module tells apart.
inline constexpr int FPDF_ANNOT_LINK = 2;
inline constexpr int FPDF_ANNOT_STAMP = 13;
inline constexpr int FPDF_ANNOT_INK = 15;
inline constexpr int FPDF_ANNOT_POPUP = 16;
inline constexpr int FPDF_ANNOT_WATERMARK = 24;
// FPDFAnnot_GetFlags bits: not shown, and not shown on screen.
inline constexpr int FPDF_ANNOT_FLAG_HIDDEN = 1 << 1;
inline constexpr int FPDF_ANNOT_FLAG_NOVIEW = 1 << 5;
// FPDFPage_Flatten: its use (what is shown on screen) and its results.
inline constexpr int FLAT_NORMALDISPLAY = 0;
inline constexpr int FLATTEN_FAIL = 0;
inline constexpr int FLATTEN_SUCCESS = 1;
inline constexpr int FLATTEN_NOTHINGTODO = 2;

// FPDFPageObj_GetType values.
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_SHADING = 4;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;
// FPDFTextObj_GetTextRenderMode: text drawn neither filled nor stroked (only a clip, or nothing).
inline constexpr int FPDF_TEXTRENDERMODE_INVISIBLE = 3;
inline constexpr int FPDF_TEXTRENDERMODE_CLIP = 7;
// FPDFPageObjMark_GetParamValueType: no such parameter.
inline constexpr int FPDF_OBJECT_UNKNOWN = 0;

// A rectangle in PDF page coordinates (origin bottom left).
struct FS_RECTF {
    float left;
    float top;
    float right;
    float bottom;
};

// The host's side of the form-fill environment. Every callback may be null: PDFium checks each one
// before calling it, and a rendering-only host implements none. Version 2 adds the fields after
// m_pJsPlatform; the whole structure is declared so that its size is PDFium's.
struct FPDF_FORMFILLINFO {
    int version;
    void* Release;
    void* FFI_Invalidate;
    void* FFI_OutputSelectedRect;
    void* FFI_SetCursor;
    void* FFI_SetTimer;
    void* FFI_KillTimer;
    void* FFI_GetLocalTime;
    void* FFI_OnChange;
    void* FFI_GetPage;
    void* FFI_GetCurrentPage;
    void* FFI_GetRotation;
    void* FFI_ExecuteNamedAction;
    void* FFI_SetTextFieldFocus;
    void* FFI_DoURIAction;
    void* FFI_DoGoToAction;
    void* m_pJsPlatform;
    // Version 2.
    FPDF_BOOL xfa_disabled;
    void* FFI_DisplayCaret;
    void* FFI_GetCurrentPageIndex;
    void* FFI_SetCurrentPage;
    void* FFI_GotoURL;
    void* FFI_GetPageViewRect;
    void* FFI_PageEvent;
    void* FFI_PopupMenu;
    void* FFI_OpenFile;
    void* FFI_EmailTo;
    void* FFI_UploadTo;
    void* FFI_GetPlatform;
    void* FFI_GetLanguage;
    void* FFI_DownloadFromURL;
    void* FFI_PostRequestURL;
    void* FFI_PutRequestURL;
    void* FFI_OnFocusChange;
    void* FFI_DoURIActionWithKeyboardModifier;
};

// The functions, one pointer type each.
using InitLibrary_fn = void();
using LoadMemDocument64_fn = FPDF_DOCUMENT(const void* data_buf, std::size_t size, FPDF_BYTESTRING password);
using GetLastError_fn = unsigned long();
using CloseDocument_fn = void(FPDF_DOCUMENT document);
using GetPageCount_fn = int(FPDF_DOCUMENT document);
using LoadPage_fn = FPDF_PAGE(FPDF_DOCUMENT document, int page_index);
using ClosePage_fn = void(FPDF_PAGE page);
using GetPageWidthF_fn = float(FPDF_PAGE page);
using GetPageHeightF_fn = float(FPDF_PAGE page);
using GetPageBoundingBox_fn = FPDF_BOOL(FPDF_PAGE page, FS_RECTF* rect);
using PageGetRotation_fn = int(FPDF_PAGE page);
using GetFormType_fn = int(FPDF_DOCUMENT document);
using InitFormFillEnvironment_fn = FPDF_FORMHANDLE(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* form_info);
using ExitFormFillEnvironment_fn = void(FPDF_FORMHANDLE form);
using OnAfterLoadPage_fn = void(FPDF_PAGE page, FPDF_FORMHANDLE form);
using OnBeforeClosePage_fn = void(FPDF_PAGE page, FPDF_FORMHANDLE form);
using PageGetAnnotCount_fn = int(FPDF_PAGE page);
using PageGetAnnot_fn = FPDF_ANNOTATION(FPDF_PAGE page, int index);
using PageCloseAnnot_fn = void(FPDF_ANNOTATION annot);
using AnnotGetSubtype_fn = int(FPDF_ANNOTATION annot);
using AnnotGetFlags_fn = int(FPDF_ANNOTATION annot);
using AnnotGetRect_fn = FPDF_BOOL(FPDF_ANNOTATION annot, FS_RECTF* rect);
using PageFlatten_fn = int(FPDF_PAGE page, int flag);
using TextLoadPage_fn = FPDF_TEXTPAGE(FPDF_PAGE page);
using TextClosePage_fn = void(FPDF_TEXTPAGE text_page);
using TextCountChars_fn = int(FPDF_TEXTPAGE text_page);
using TextGetUnicode_fn = unsigned int(FPDF_TEXTPAGE text_page, int index);
using TextIsGenerated_fn = int(FPDF_TEXTPAGE text_page, int index);
using TextGetLooseCharBox_fn = FPDF_BOOL(FPDF_TEXTPAGE text_page, int index, FS_RECTF* rect);
using PageCountObjects_fn = int(FPDF_PAGE page);
using PageGetObject_fn = FPDF_PAGEOBJECT(FPDF_PAGE page, int index);
using PageObjGetType_fn = int(FPDF_PAGEOBJECT object);
using PageObjGetBounds_fn = FPDF_BOOL(FPDF_PAGEOBJECT object, float* left, float* bottom, float* right, float* top);
using TextObjGetTextRenderMode_fn = int(FPDF_PAGEOBJECT text);
using FormObjCountObjects_fn = int(FPDF_PAGEOBJECT form);
using FormObjGetObject_fn = FPDF_PAGEOBJECT(FPDF_PAGEOBJECT form, unsigned long index);
using PageObjCountMarks_fn = int(FPDF_PAGEOBJECT object);
using PageObjGetMark_fn = FPDF_PAGEOBJECTMARK(FPDF_PAGEOBJECT object, unsigned long index);
using PageObjMarkGetParamValueType_fn = int(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key);
using BitmapCreateEx_fn = FPDF_BITMAP(int width, int height, int format, void* first_scan, int stride);
// Declared without its result: older releases return nothing, newer ones a success flag we do not need.
using BitmapFillRect_fn = void(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
using BitmapGetBuffer_fn = void*(FPDF_BITMAP bitmap);
using BitmapGetWidth_fn = int(FPDF_BITMAP bitmap);
using BitmapGetHeight_fn = int(FPDF_BITMAP bitmap);
using BitmapGetStride_fn = int(FPDF_BITMAP bitmap);
using BitmapDestroy_fn = void(FPDF_BITMAP bitmap);
using RenderPageBitmap_fn = void(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                                 int rotate, int flags);
using FFLDraw_fn = void(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                        int size_y, int rotate, int flags);

// The resolved table. The X-macro lists every symbol once: the field (its type is field_fn) and its
// exported name.
#define QUORL_FPDF_FUNCTIONS(X)                                          \
    X(InitLibrary, "FPDF_InitLibrary")                                   \
    X(LoadMemDocument64, "FPDF_LoadMemDocument64")                       \
    X(GetLastError, "FPDF_GetLastError")                                 \
    X(CloseDocument, "FPDF_CloseDocument")                               \
    X(GetPageCount, "FPDF_GetPageCount")                                 \
    X(LoadPage, "FPDF_LoadPage")                                         \
    X(ClosePage, "FPDF_ClosePage")                                       \
    X(GetPageWidthF, "FPDF_GetPageWidthF")                               \
    X(GetPageHeightF, "FPDF_GetPageHeightF")                             \
    X(GetPageBoundingBox, "FPDF_GetPageBoundingBox")                     \
    X(PageGetRotation, "FPDFPage_GetRotation")                           \
    X(GetFormType, "FPDF_GetFormType")                                   \
    X(InitFormFillEnvironment, "FPDFDOC_InitFormFillEnvironment")        \
    X(ExitFormFillEnvironment, "FPDFDOC_ExitFormFillEnvironment")        \
    X(OnAfterLoadPage, "FORM_OnAfterLoadPage")                           \
    X(OnBeforeClosePage, "FORM_OnBeforeClosePage")                       \
    X(PageGetAnnotCount, "FPDFPage_GetAnnotCount")                       \
    X(PageGetAnnot, "FPDFPage_GetAnnot")                                 \
    X(PageCloseAnnot, "FPDFPage_CloseAnnot")                             \
    X(AnnotGetSubtype, "FPDFAnnot_GetSubtype")                           \
    X(AnnotGetFlags, "FPDFAnnot_GetFlags")                               \
    X(AnnotGetRect, "FPDFAnnot_GetRect")                                 \
    X(PageFlatten, "FPDFPage_Flatten")                                   \
    X(TextLoadPage, "FPDFText_LoadPage")                                 \
    X(TextClosePage, "FPDFText_ClosePage")                               \
    X(TextCountChars, "FPDFText_CountChars")                             \
    X(TextGetUnicode, "FPDFText_GetUnicode")                             \
    X(TextIsGenerated, "FPDFText_IsGenerated")                           \
    X(TextGetLooseCharBox, "FPDFText_GetLooseCharBox")                   \
    X(PageCountObjects, "FPDFPage_CountObjects")                         \
    X(PageGetObject, "FPDFPage_GetObject")                               \
    X(PageObjGetType, "FPDFPageObj_GetType")                             \
    X(PageObjGetBounds, "FPDFPageObj_GetBounds")                         \
    X(TextObjGetTextRenderMode, "FPDFTextObj_GetTextRenderMode")         \
    X(FormObjCountObjects, "FPDFFormObj_CountObjects")                   \
    X(FormObjGetObject, "FPDFFormObj_GetObject")                         \
    X(PageObjCountMarks, "FPDFPageObj_CountMarks")                       \
    X(PageObjGetMark, "FPDFPageObj_GetMark")                             \
    X(PageObjMarkGetParamValueType, "FPDFPageObjMark_GetParamValueType") \
    X(BitmapCreateEx, "FPDFBitmap_CreateEx")                             \
    X(BitmapFillRect, "FPDFBitmap_FillRect")                             \
    X(BitmapGetBuffer, "FPDFBitmap_GetBuffer")                           \
    X(BitmapGetWidth, "FPDFBitmap_GetWidth")                             \
    X(BitmapGetHeight, "FPDFBitmap_GetHeight")                           \
    X(BitmapGetStride, "FPDFBitmap_GetStride")                           \
    X(BitmapDestroy, "FPDFBitmap_Destroy")                               \
    X(RenderPageBitmap, "FPDF_RenderPageBitmap")                         \
    X(FFLDraw, "FPDF_FFLDraw")

struct Functions {
#define QUORL_FPDF_FIELD(field, name) field##_fn* field = nullptr;
    QUORL_FPDF_FUNCTIONS(QUORL_FPDF_FIELD)
#undef QUORL_FPDF_FIELD
};

}  // namespace quorl::pdfium::fpdf
