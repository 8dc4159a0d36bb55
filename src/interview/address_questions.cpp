#include "interview/address_questions.h"

void AskExternalAddress(Console&, std::string& externalAddress) { externalAddress.clear(); }

void AskInternalAddress(Console&, std::string& internalAddress) { internalAddress.clear(); }
