#include "common/SNSEngineBase.h"

#include "common/EngineWeiXin.h"

void SNSEngineBase::registerApp(bool flag) { EngineWeiXin::registerApp(flag); }

bool SNSEngineBase::handleOpenURL(std::string_view url) { return EngineWeiXin::handleOpenURL(url); }
