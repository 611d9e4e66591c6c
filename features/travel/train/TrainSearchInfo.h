#pragma once
// The train search record: what the search form last asked for and what the last reply said of its pages.
// The form makes one when its view loads and shares it with every train list it opens; a list changes the
// date, the date text and the page in it.
#include <string>

#include "platform/foundation/Value.h"

struct TrainSearchInfo {
    std::string outCity;
    std::string arrCity;
    std::string outDateStr;  // yyyy-MM-dd
    fnd::Date outDate;
    std::string trainType;
    std::string outTime;          // the span asked for when the travel day is today
    std::string outTimeOriginal;  // the span asked for on any other day
    std::string currentPage;
    std::string totalSize;
    std::string pageSize;
};
