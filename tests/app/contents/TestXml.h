/*
 * Builds page and link records from XML strings, so that tests need no files.
 */
#pragma once
// Small helpers for building records from inline XML in tests.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "app/contents/LinkData.h"
#include "app/contents/PageData.h"

namespace testxml {

// The caller owns the document because the returned node is only a handle into it.
inline pugi::xml_node parse(pugi::xml_document& doc, const std::string& xml) {
    pugi::xml_parse_result r = doc.load_string(xml.c_str());
    // A parse error is reported but does not stop the test.
    EXPECT_TRUE(r) << r.description() << " in " << xml;
    return doc.document_element();
}

inline std::shared_ptr<contents::PageData> page(const std::string& inner,
                                                const std::string& attrs = "id=\"p\"") {
    pugi::xml_document doc;
    return std::make_shared<contents::PageData>(parse(doc, "<page " + attrs + ">" + inner + "</page>"));
}

inline std::shared_ptr<contents::LinkData> link(const std::string& attrs, const std::string& inner = "") {
    // Dies on return, so the record cannot keep using the node it was built from.
    pugi::xml_document doc;
    return std::make_shared<contents::LinkData>(parse(doc, "<link " + attrs + ">" + inner + "</link>"));
}

// NaN-aware equality for expected numbers.
inline bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

}  // namespace testxml
