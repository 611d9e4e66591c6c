#pragma once
// Loads the EMV parameter sets into the reader: terminal configuration, AID list, CAPK list. Each call
// returns the reader command's result; the AID and CAPK loads stop at the first refused entry.
#include <string>

#include "reader/zf200/arq/ArqEmvFileCpp.h"

namespace zf200 {

class DeviceAbout {
public:
    static int initEmvConfigSet(ArqEmvFile& file, const std::string& terminaName, const std::string& merchId,
                                const std::string& merchName);
    static int setEmvAid(ArqEmvFile& file);
    static int setEmvCapk(ArqEmvFile& file);
    // The configuration the reader receives for these arguments.
    static EmvConfig emvConfig(const std::string& terminaName, const std::string& merchId,
                               const std::string& merchName);
};

}  // namespace zf200
