#pragma once
// Labels in the system's two label colours: light violet ddccff on a clear background (JXLabel) and brown
// 833b17 (ZSLabel).
#include "platform/ui/Label.h"

class JXLabel : public ui::Label {
public:
    JXLabel();
    explicit JXLabel(ui::Rect frame);
    const char* className() const override { return "JXLabel"; }
};

class ZSLabel : public ui::Label {
public:
    ZSLabel();
    explicit ZSLabel(ui::Rect frame);
    const char* className() const override { return "ZSLabel"; }
};
