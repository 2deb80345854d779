#pragma once

// Small pugixml helpers of the voice manager: QString in and out, missing nodes give empty
// results, never an error.

#include <QString>

#include <pugixml.hpp>

namespace voicexml {

// Parses the text; false (and an empty document) when it does not parse.
bool LoadString(pugi::xml_document& Doc, const QString& Text);
// Parses the file; false when it is missing, larger than 16 MiB or does not parse.
bool LoadFile(pugi::xml_document& Doc, const QString& FileName);
// Serialised without declaration; indented by two spaces when asked.
QString SaveString(const pugi::xml_node& Node, bool Indent);

QString Attr(const pugi::xml_node& Node, const char* Name);
void SetAttr(pugi::xml_node Node, const char* Name, const QString& Value);
// The node's direct character data (text nodes only), joined.
QString NodeText(const pugi::xml_node& Node);
// NodeText of every child element of that name, joined.
QString ChildText(const pugi::xml_node& Node, const char* Name);
// ChildText as a decimal integer; Default when missing or not a number.
int ChildInteger(const pugi::xml_node& Node, const char* Name, int Default);
pugi::xml_node AddChildWithText(pugi::xml_node Parent, const char* Name, const QString& Text);
// Removes the node's text and CDATA children, then appends one text node.
void SetNodeText(pugi::xml_node Node, const QString& Text);
// Walks "/a/b/c" from the document, creating missing elements; returns the last.
pugi::xml_node EnsurePath(pugi::xml_document& Doc, const char* Path);
// The first child element of that name whose "id" attribute is Id.
pugi::xml_node FindById(const pugi::xml_node& Parent, const char* Name, const QString& Id);

// 32 upper-case hexadecimal digits of the MD5 digest of the text.
QString VoiceIdentifier(const QString& Text);

// The reply document: "Talkhub" with "result" 1, empty "data" and "error".
void NewResultDocument(pugi::xml_document& Reply);
void SetResultError(pugi::xml_document& Reply, const QString& Identifier);
void EchoRequest(pugi::xml_document& Reply, const pugi::xml_document& Request);

// Catalogue queries.
QString FindVoiceIdByAlias(const pugi::xml_document& Catalogue, const QString& Language,
                           const QString& Country, const QString& Alias);
QString ResolveVoiceName(const pugi::xml_document& Catalogue, const QString& Alias,
                         const QString& Language, const QString& Country, const QString& UiLanguage,
                         const QString& UiCountry);
QString GetVoiceEngineId(const pugi::xml_document& Catalogue, const QString& VoiceId);
QString ReadTestMessage(const pugi::xml_document& Catalogue, const QString& Language,
                        const QString& Country);

} // namespace voicexml
