#pragma once

// The image library as the map document sees it: whether a picture exists, loading it, and
// whether it is a frame to write inside. The functions refer to the library and the keyword
// lists, which must outlive every use of the returned value.

#include "DocumentServices.h"

class TClipart;
class TCategories;

TImageLibrary MakeImageLibrary(const TClipart& Clipart, const TCategories& Categories);
