#pragma once

#include "DialogTemplate.h"

// The template with that number; null for an unknown one.
const DialogTemplate* FindDialogTemplate(int id);
