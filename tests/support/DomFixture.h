// The setup the DOM's tests share: a builder, a new document made through
// its DOM implementation, a document parsed from a string, a document saved
// to a string (through a real file, as callers save), and a folder of the
// test's own that is removed after it with whatever the test left there.
// Derive a suite's fixture from it, or name it in TEST_F through an alias.
#pragma once

#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMImplementation.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

class DomFixture : public ::testing::Test {
public:
    // The whole content of the file at `path`; empty when it cannot be read.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void WriteFile(const std::filesystem::path& path, std::string_view text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // `path` as the UTF-8 text the library takes.
    static std::string Utf8(const std::filesystem::path& path) {
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    // The options a save passes: UTF-8, indented or not.
    static void SaveOptions(QELListValQELUnicodeString& names, QELListValQELUnicodeString& values,
                            bool indented) {
        names.Append("QELEncoding");
        values.Append("UTF-8");
        names.Append("QELIndentation");
        values.Append(indented ? "1" : "0");
    }

protected:
    DomFixture() { EXPECT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder), QEL_OK); }

    ~DomFixture() override {
        if (_folder.empty()) return;
        // A test may have taken permissions away to make a save fail; give
        // them back so that everything it left can go.
        std::error_code ignored;
        std::filesystem::permissions(_folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto it = std::filesystem::recursive_directory_iterator(_folder, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(_folder, ignored);
    }

    // A new document whose document element is `rootName`; null, and the
    // test failed, when the DOM refuses.
    QELIDOMDocument_var NewDocument(const char* rootName = "root") {
        QELIDOMImplementation_var implementation;
        QELIDOMDocument_var document;
        EXPECT_EQ(_builder->getDOMImplementation(implementation), QEL_OK);
        if (implementation == nullptr) return document;
        EXPECT_EQ(implementation->createDocument("", rootName, QELIDOMDocumentType_var(), document), QEL_OK)
            << rootName;
        return document;
    }

    // The document element of `document`, null when there is none.
    static QELIDOMElement_var Root(const QELIDOMDocument_var& document) {
        QELIDOMElement_var root;
        if (document != nullptr) {
            EXPECT_EQ(document->getDocumentElement(root), QEL_OK);
        }
        return root;
    }

    // `xml` parsed from memory; null, and the test failed with the parser's
    // message, when it is not well-formed.
    QELIDOMDocument_var Parse(std::string_view xml) {
        QELIDOMDocument_var document;
        EXPECT_EQ(_builder->parseMemory(xml.data(), xml.size(), document), QEL_OK)
            << _builder->GetLastErrorMessage();
        return document;
    }

    // What saving `document` writes, read back from the file in Folder();
    // the test failed when the save did.
    std::string SaveToString(const QELIDOMDocument_var& document, bool indented = false) {
        const std::filesystem::path path = Folder() / "saved.xml";
        QELListValQELUnicodeString names, values;
        SaveOptions(names, values, indented);
        EXPECT_EQ(_builder->write(document, QELUnicodeString(Utf8(path)), names, values), QEL_OK);
        return ReadFile(path);
    }

    // An empty folder of this test's own, made on first use.
    const std::filesystem::path& Folder() {
        if (_folder.empty()) {
            // Test programs run in parallel: the clock and a random number
            // keep them apart, the counter keeps one program's folders apart.
            static std::atomic<unsigned long> counter{0};
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            const std::string name = "kova-test-" + std::to_string(stamp) + "-" +
                                     std::to_string(std::random_device{}()) + "-" + std::to_string(++counter);
            _folder = std::filesystem::temp_directory_path() / name;
            std::error_code error;
            std::filesystem::create_directories(_folder, error);
            EXPECT_FALSE(error) << error.message();
        }
        return _folder;
    }

    QELIXMLDOMDocumentBuilder_var _builder;

private:
    std::filesystem::path _folder;
};
