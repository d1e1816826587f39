#pragma once
// The whole window system.
#include "platform/win/backend.h"
#include "platform/win/defwindowproc.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/peer.h"
#include "platform/win/scroll.h"
#include "platform/win/userdefs.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"
