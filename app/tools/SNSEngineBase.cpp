/*
 * Passes app registration and the opening of URLs on to EngineWeiXin.
 */
#include "app/tools/SNSEngineBase.h"

#include "app/tools/EngineWeiXin.h"

void SNSEngineBase::registerApp(bool flag) { EngineWeiXin::registerApp(flag); }

bool SNSEngineBase::handleOpenURL(std::string_view url) { return EngineWeiXin::handleOpenURL(url); }
