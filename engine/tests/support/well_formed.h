// Well-formedness of part XML by a real XML parser (libxml2), which the product itself does not use:
// the document tests check with it that what the writer wrote still parses.
#pragma once

#include <libxml/parser.h>

#include <string>

namespace quorl::test_xml {

inline bool well_formed(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    xmlFreeDoc(doc);
    return true;
}

}  // namespace quorl::test_xml
