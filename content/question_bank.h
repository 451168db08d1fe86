// The game's fixed content: the thirty opponents who block the way, and the fifty
// states with their capitals, each capital stored exactly as the player must type it.
#pragma once

inline constexpr int opponentCount = 30;
inline constexpr int stateCount = 50;

// In the order the picker indexes them: a draw r selects entry r.
inline constexpr const char* opponentNames[opponentCount] = {
    "Zany Zombie",     "Yipping Yoda",       "Xanthaus Xylophone", "Wicked Wasp",
    "Vulgar Vampire",  "Uncanny Undertaker", "Triumphant Troll",   "Slaphappy Sardine",
    "Rude Rodent",     "Quibbling Quail",    "Petrified Pasta",    "Oppressed Ogre",
    "Normal Nuisance", "Evil Eye",           "Fluorescent Fish",   "Grisly Ground Hog",
    "Invading Insect", "Jovial Juvenile",    "Karate Kelp",        "Lethal Louse",
    "Mellow Misfit",   "Hungry Hyena",       "Spitting Spider",    "Talking Tarantula",
    "Hairy Hoodlum",   "Adolescent Amoeba",  "Dungeon Dude",       "Chartreuse Cobra",
    "Artificial Ape",  "Burlesqe Bully",
};

struct StateCapital {
    const char* state;
    const char* capital;
};

// Alphabetical by state; capitals spelled as on the capitals reference screen.
inline constexpr StateCapital stateCapitals[stateCount] = {
    {"Alabama", "Montgomery"},
    {"Alaska", "Juneau"},
    {"Arizona", "Phoenix"},
    {"Arkansas", "Little Rock"},
    {"California", "Sacramento"},
    {"Colorado", "Denver"},
    {"Connecticut", "Hartford"},
    {"Delaware", "Dover"},
    {"Florida", "Tallahassee"},
    {"Georgia", "Atlanta"},
    {"Hawaii", "Honolulu"},
    {"Idaho", "Boise"},
    {"Illinois", "Springfield"},
    {"Indiana", "Indianapolis"},
    {"Iowa", "Des Moines"},
    {"Kansas", "Topeka"},
    {"Kentucky", "Frankfort"},
    {"Louisiana", "Baton Rouge"},
    {"Maine", "Augusta"},
    {"Maryland", "Annapolis"},
    {"Massachusetts", "Boston"},
    {"Michigan", "Lansing"},
    {"Minnesota", "St. Paul"},
    {"Mississippi", "Jackson"},
    {"Missouri", "Jefferson City"},
    {"Montana", "Helena"},
    {"Nebraska", "Lincoln"},
    {"Nevada", "Carson City"},
    {"New Hampshire", "Concord"},
    {"New Jersey", "Trenton"},
    {"New Mexico", "Santa Fe"},
    {"New York", "Albany"},
    {"North Carolina", "Raleigh"},
    {"North Dakota", "Bismarck"},
    {"Ohio", "Columbus"},
    {"Oklahoma", "Oklahoma City"},
    {"Oregon", "Salem"},
    {"Pennsylvania", "Harrisburg"},
    {"Rhode Island", "Providence"},
    {"South Carolina", "Columbia"},
    {"South Dakota", "Pierre"},
    {"Tennessee", "Nashville"},
    {"Texas", "Austin"},
    {"Utah", "Salt Lake City"},
    {"Vermont", "Montpelier"},
    {"Virginia", "Richmond"},
    {"Washington", "Olympia"},
    {"West Virginia", "Charleston"},
    {"Wisconsin", "Madison"},
    {"Wyoming", "Cheyenne"},
};
