#include "features/personal/PersonalClasses.h"

#include "features/personal/alipay/AlipayClasses.h"

void registerPersonalClasses() {
    registerAlipayClasses();
}
