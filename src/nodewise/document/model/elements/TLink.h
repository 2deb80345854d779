#pragma once

#include <QString>

#include <cstdint>

// An external link of a node (web page, document, picture, sound, recording, another map). The
// model only stores, copies and saves links; what a type means is the links window's business.
class TLink {
public:
  TLink() = default;
  void Assign(const TLink& Other) { *this = Other; }

  std::int32_t Icon = -1; // -1: none
  QString lType;
  QString name;
  QString URI;
};
