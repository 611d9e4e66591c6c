#pragma once
// The Alipay payment of an order and its order screens, defined by class and layout name.
void registerAlipayClasses();
