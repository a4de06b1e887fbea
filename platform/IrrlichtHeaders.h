// The one way into the 3D engine's headers. Irrlicht 1.8's XML reader header does not compile as
// C++20 (it writes constructors as template-ids), and nothing in the game reads XML through the
// engine: its include guard is set here and the few names its users mention are declared instead.
#pragma once

#define __IRR_XML_H_INCLUDED__
namespace irr::io
{
class IFileReadCallBack;
class IXMLBase;
template <class char_type, class super_class> class IIrrXMLReader;
} // namespace irr::io

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#include <irrlicht.h>
#pragma GCC diagnostic pop
