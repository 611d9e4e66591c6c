#include "protocol/AppDelegateServices.h"

#include "platform/ui/Application.h"

std::shared_ptr<AppDelegateServices> AppDelegateServices::defaultDelegate() {
    return std::dynamic_pointer_cast<AppDelegateServices>(ui::Application::shared()->delegate());
}
