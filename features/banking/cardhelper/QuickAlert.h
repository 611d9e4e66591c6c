#pragma once
// The one-line alert of the card assistant: a title, a message, and one dismiss button as the cancel
// button; no delegate.
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

std::shared_ptr<ui::AlertView> quickAlertWithTitle(const std::string& title, const std::string& messageTitle,
                                                   const std::string& dismissTitle);
