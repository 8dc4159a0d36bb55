#include "interview/notify_address_question.h"

void AskNotifyAddress(Console&, std::string& notifyAddress) { notifyAddress.clear(); }
