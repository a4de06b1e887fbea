// The one way the engine includes the Irrlicht 3D engine's headers.
//
// Debian's Irrlicht 1.8 headers do not compile as C++20: irrXML.h writes its template's
// constructors as `xmlChar<T>()`, which C++20 no longer accepts. Nothing in the engine reads XML
// through Irrlicht, so that header is kept out (its include guard is defined first) and the few
// names other headers mention are declared here. The headers are also marked as system headers so
// that their own warnings do not show in our -Wall -Wextra builds.
#pragma once
#pragma GCC system_header

#ifndef __IRR_XML_H_INCLUDED__
#define __IRR_XML_H_INCLUDED__
namespace irr::io
{
enum ETEXT_FORMAT
{
    ETF_ASCII,
    ETF_UTF8,
    ETF_UTF16_BE,
    ETF_UTF16_LE,
    ETF_UTF32_BE,
    ETF_UTF32_LE
};
enum EXML_NODE
{
    EXN_NONE,
    EXN_ELEMENT,
    EXN_ELEMENT_END,
    EXN_TEXT,
    EXN_COMMENT,
    EXN_CDATA,
    EXN_UNKNOWN
};
class IFileReadCallBack;
class IXMLBase
{
};
template <class char_type, class super_class> class IIrrXMLReader;
typedef unsigned short char16;
typedef unsigned long char32;
} // namespace irr::io
#endif

#include <irrlicht.h>
