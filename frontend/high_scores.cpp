// The high-scores screen (a placeholder until games can be won).
#include "frontend/high_scores.h"

void showHighScores() {}
