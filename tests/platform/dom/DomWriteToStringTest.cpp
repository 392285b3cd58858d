/*
 * Checks that writeToString gives the same bytes as write puts in a file for the same document and
 * options, and that it refuses bad input without touching the caller's string. Both tests parse
 * one small document holding an attribute, an escaped ampersand and a comment.
 */
#include "QELXMLDOMService.h"

#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

QELIDOMDocument_var NestedDocument(QELIXMLDOMDocumentBuilder_var& builder) {
    const std::string xml = "<r a=\"1\"><p><q>text &amp; more</q></p><!--c--></r>";
    QELIDOMDocument_var document;
    EXPECT_EQ(builder->parseMemory(xml.data(), xml.size(), document), QEL_OK);
    return document;
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps line ends untranslated, so the comparison is of the bytes as written.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DomWriteToString, GivesTheBytesOfTheFileForEachIndentation) {
    QELIXMLDOMDocumentBuilder_var builder;
    ASSERT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder), QEL_OK);
    const QELIDOMDocument_var document = NestedDocument(builder);
    for (const char* indentation : {"0", "1"}) {
        SCOPED_TRACE(indentation);
        QELListValQELUnicodeString names, values;
        names.Append("QELEncoding");
        values.Append("UTF-8");
        names.Append("QELIndentation");
        values.Append(indentation);
        const TempXmlFile file("");
        ASSERT_EQ(builder->write(document, file.Path().c_str(), names, values), QEL_OK);
        std::string text;
        // Both calls share the option lists, so a difference can only come from where the output
        // goes.
        ASSERT_EQ(builder->writeToString(document, text, names, values), QEL_OK);
        EXPECT_EQ(text, ReadAll(file.Path()));
    }
}

TEST(DomWriteToString, RefusesWhatWriteRefusesAndLeavesTheTextAlone) {
    QELIXMLDOMDocumentBuilder_var builder;
    ASSERT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder), QEL_OK);
    const QELIDOMDocument_var document = NestedDocument(builder);
    QELListValQELUnicodeString none, badNames, badValues;
    badNames.Append("QELEncoding");
    badValues.Append("UTF-16");
    std::string text = "kept";
    EXPECT_EQ(builder->writeToString(document, text, badNames, badValues), QEL_E_OPTION);
    // The empty option lists leave the null document as the only reason to refuse; the text must
    // survive both calls.
    EXPECT_EQ(builder->writeToString(QELIDOMDocument_var(), text, none, none), QEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(text, "kept");
}

}  // namespace
