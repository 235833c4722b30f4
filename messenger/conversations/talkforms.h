#pragma once
// The conversation windows the core opens through its seams (talkwindow.h).
#include "chatpageview.h"
#include "talkqununit.h"
#include "talkunit.h"
#include "talkziqununit.h"

// Registers the makers the core opens conversation windows with.
void RegisterConversationForms();
