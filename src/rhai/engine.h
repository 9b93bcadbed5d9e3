#pragma once
// The filter language interpreter lives in this folder.
