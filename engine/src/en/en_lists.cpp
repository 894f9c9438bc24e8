// The word lists of the English-language detector, in their collected order.
#include <algorithm>
#include <iterator>

#include "en.h"

namespace quorl::en {

namespace {

// Number of distinct entries, so a list that gains a repeat by mistake fails to compile.
constexpr std::size_t distinct(std::span<const std::string_view> words) {
    // n counts each entry only at its first occurrence, so a repeated word adds one to the size
    // but nothing to n.
    std::size_t n = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool seen = false;
        // The inner scan looks only at earlier indices and stops at the first equal one; the work
        // is quadratic but happens at compile time, e.g. the 398 syllables need about 398*397/2 =
        // 79,003 comparisons.
        for (std::size_t j = 0; j < i && !seen; ++j) seen = words[j] == words[i];
        if (!seen) ++n;
    }
    // Example: {"A", "B", "A"} gives 2 while its size is 3; an empty list gives 0.
    return n;
}

// Entries are compared exactly, so "the" or "THE" is not a stop word here; several entries
// ("Street", "Road", "Avenue", "City", "County") also appear in PLACE_WORDS, and distinct checks
// repeats only within one list, never across lists.
constexpr std::string_view EN_NAME_STOP_WORDS_[] = {
    "The",     "This",    "That",     "Best",      "Regards",   "Thank",    "Thanks",  "You",
    "Your",    "Our",     "Dear",     "Sir",       "Madam",     "All",      "Team",    "Company",
    "Limited", "Inc",     "Street",   "Road",      "Avenue",    "City",     "County",  "State",
    "Section", "Article", "Party",    "Agreement", "Contract",  "Date",     "Page",    "Total",
    "Amount",  "Hello",   "Hi",       "Yours",     "Sincerely", "Customer", "Service", "Department",
    "Office",  "Manager", "Director", "Board",     "Committee", "Mr",       "Ms"};
// The size check pins the count, so adding or dropping an entry without updating 47 fails to
// compile; the distinct check then fails on any repeat, because a repeat leaves distinct one below
// the size.
static_assert(std::size(EN_NAME_STOP_WORDS_) == 47 && distinct(EN_NAME_STOP_WORDS_) == 47);

// Each name once; membership is all that is asked of this list.
constexpr std::string_view GIVEN_NAMES_[] = {
    "James", "John", "Robert", "Michael", "William", "David", "Richard", "Joseph", "Thomas", "Charles", "Christopher",
    "Daniel", "Matthew", "Anthony", "Donald", "Steven", "Paul", "Andrew", "Joshua", "Kenneth", "Kevin", "Brian",
    "George", "Edward", "Ronald", "Timothy", "Jason", "Jeffrey", "Ryan", "Jacob", "Gary", "Nicholas", "Eric",
    "Jonathan", "Stephen", "Larry", "Justin", "Scott", "Brandon", "Benjamin", "Samuel", "Gregory", "Alexander",
    "Patrick", "Raymond", "Jack", "Dennis", "Jerry", "Tyler", "Aaron", "Jose", "Adam", "Henry", "Nathan", "Douglas",
    "Zachary", "Peter", "Kyle", "Walter", "Ethan", "Jeremy", "Harold", "Keith", "Christian", "Roger", "Noah", "Gerald",
    "Carl", "Terry", "Sean", "Austin", "Arthur", "Lawrence", "Jesse", "Dylan", "Bryan", "Joe", "Jordan", "Albert",
    "Logan", "Randy", "Ralph", "Roy", "Eugene", "Wayne", "Louis", "Philip", "Bobby", "Johnny", "Bradley", "Tony", "Leo",
    "Lucas", "Oliver", "Harry", "Oscar", "Simon", "Vincent", "Frank", "Eddie", "Allen", "Alan", "Tom", "Tim", "Jim",
    "Mike", "Ken", "Ben", "Sam", "Alex", "Nick", "Steve", "Dave", "Andy", "Jimmy", "Danny", "Tommy", "Mary", "Patricia",
    "Jennifer", "Linda", "Elizabeth", "Barbara", "Susan", "Jessica", "Sarah", "Karen", "Nancy", "Lisa", "Betty",
    "Margaret", "Sandra", "Ashley", "Kimberly", "Emily", "Donna", "Michelle", "Dorothy", "Carol", "Amanda", "Melissa",
    "Deborah", "Stephanie", "Rebecca", "Sharon", "Laura", "Cynthia", "Kathleen", "Amy", "Shirley", "Angela", "Helen",
    "Anna", "Brenda", "Pamela", "Nicole", "Emma", "Samantha", "Katherine", "Christine", "Debra", "Rachel", "Catherine",
    "Carolyn", "Janet", "Ruth", "Maria", "Heather", "Diane", "Virginia", "Julie", "Joyce", "Victoria", "Olivia",
    "Kelly", "Christina", "Lauren", "Joan", "Evelyn", "Judith", "Megan", "Cheryl", "Andrea", "Hannah", "Martha",
    "Jacqueline", "Gloria", "Teresa", "Sara", "Janice", "Julia", "Kathryn", "Sophia", "Isabella", "Alice", "Lily",
    "Lucy", "Vivian", "Cindy", "Wendy", "Tina", "Sophie", "Chloe", "Zoe", "Jenny", "Jane", "Kate", "Amber", "Bella",
    "Coco", "Sally", "Tracy", "Fiona", "Eva", "Ella", "Irene", "Iris", "Jasmine", "Kitty", "Nina", "Rita", "Stella",
    "Yvonne", "Annie", "Elaine", "Gina", "Jessie", "Judy", "Mandy", "Monica", "Peggy", "Queenie", "Sherry", "Vicky",
    "Winnie", "Abby", "Jeff", "Leon", "Marco", "Mason", "Owen", "Edison", "Frankie", "Gavin", "Ivan", "Jackson",
    "Kelvin", "Kenny", "Liam", "Nelson", "Ricky", "Stanley", "Wilson",
    // Given names of the Middle East, Russia, the Nordic countries, India, Japan and southern Europe that
    // business letters and contact lists write beside Chinese text.
    "Ahmed", "Mohammed", "Muhammad", "Omar", "Hassan", "Fatima", "Aisha", "Alexei", "Alexey", "Dmitri", "Sergei",
    "Olga", "Natalia", "Tatiana", "Henrik", "Lars", "Erik", "Sven", "Ingrid", "Astrid", "Priya", "Rahul", "Arjun",
    "Anjali", "Marcus", "Diana", "Luca", "Giulia", "Pierre", "Claire", "Camille", "Hans", "Klaus", "Stefan", "Markus",
    "Katrin", "Yuki", "Hiroshi", "Kenji", "Akira", "Carlos", "Miguel", "Diego", "Sofia", "Lucia", "Mateo", "Elena",
    "Marta", "Rosa", "Ana",
    // Names that people of Chinese offices often take.
    "Grace", "Ivy", "Shawn", "Mia", "Maggie", "Bruce", "Calvin", "Derek", "Jackie", "Martin", "Victor", "Zack", "Daisy",
    "Doris", "Eileen", "Joanna", "Kathy", "Lillian", "Natalie", "Phoebe", "Selina", "Tiffany", "Jade"};
// The same double check as above with 326, covering all three groups of names together, so a name
// repeated across groups also fails.
static_assert(std::size(GIVEN_NAMES_) == 326 && distinct(GIVEN_NAMES_) == 326);

// Entries are one capital followed by lower case, so an exact lookup finds "Chen" but not "CHEN"
// or "chen".
constexpr std::string_view PINYIN_SURNAMES_[] = {
    "Wang", "Li",   "Zhang", "Liu",  "Chen", "Yang",  "Huang", "Zhao",  "Wu",    "Zhou", "Xu",   "Sun",   "Ma",
    "Zhu",  "Hu",   "Guo",   "He",   "Gao",  "Lin",   "Luo",   "Zheng", "Liang", "Xie",  "Song", "Tang",  "Han",
    "Feng", "Deng", "Cao",   "Peng", "Zeng", "Xiao",  "Tian",  "Dong",  "Yuan",  "Pan",  "Yu",   "Jiang", "Cai",
    "Du",   "Ye",   "Cheng", "Wei",  "Su",   "Lu",    "Ding",  "Ren",   "Shen",  "Yao",  "Jin",  "Fu",    "Shi",
    "Qian", "Fan",  "Fang",  "Bai",  "Cui",  "Qin",   "Kang",  "Lei",   "Hou",   "Shao", "Meng", "Long",  "Duan",
    "Hao",  "Kong", "Gu",    "Mao",  "Qiu",  "Xiong", "Dai",   "Wan",   "Xue",   "Yan",  "Mo",   "Tan"};
// Count and repeat check for the common surnames; a surname moved here from MORE_PINYIN_SURNAMES
// still compiles, since neither check looks across lists.
static_assert(std::size(PINYIN_SURNAMES_) == 77 && distinct(PINYIN_SURNAMES_) == 77);

// Every entry is lower case, and "lv" is the only ü spelling in this list; an exact lookup of a
// capitalised syllable such as "Ming" finds nothing.
constexpr std::string_view PINYIN_SYLLABLES_[] = {
    "a",    "ai",   "an",    "ang",   "ao",    "ba",   "bai",   "ban",   "bang", "bao",   "bei",    "ben",   "bin",
    "bing", "bo",   "can",   "cai",   "cang",  "cen",  "chang", "chao",  "chen", "cheng", "chi",    "chong", "chu",
    "chun", "ci",   "cong",  "cui",   "da",    "dai",  "dan",   "dang",  "dao",  "de",    "deng",   "di",    "dian",
    "ding", "dong", "du",    "duan",  "dun",   "duo",  "e",     "en",    "er",   "fa",    "fan",    "fang",  "fei",
    "fen",  "feng", "fu",    "gang",  "gao",   "ge",   "gen",   "geng",  "gong", "gu",    "guan",   "guang", "gui",
    "guo",  "hai",  "han",   "hang",  "hao",   "he",   "hong",  "hou",   "hu",   "hua",   "huai",   "huan",  "huang",
    "hui",  "jia",  "jian",  "jiang", "jiao",  "jie",  "jin",   "jing",  "jiu",  "ju",    "juan",   "jun",   "kai",
    "kang", "ke",   "kun",   "lan",   "lang",  "le",   "lei",   "li",    "lian", "liang", "lin",    "ling",  "liu",
    "long", "lu",   "lun",   "luo",   "lv",    "ma",   "man",   "mei",   "meng", "mi",    "mian",   "miao",  "min",
    "ming", "mo",   "mu",    "na",    "nan",   "ning", "niu",   "nuo",   "pan",  "pei",   "peng",   "pin",   "ping",
    "qi",   "qian", "qiang", "qiao",  "qin",   "qing", "qiu",   "quan",  "ran",  "rong",  "rou",    "ru",    "rui",
    "run",  "ruo",  "sha",   "shan",  "shang", "shao", "shen",  "sheng", "shi",  "shu",   "shuang", "shui",  "shun",
    "si",   "song", "su",    "sui",   "tai",   "tao",  "teng",  "tian",  "ting", "tong",  "wan",    "wei",   "wen",
    "xi",   "xia",  "xian",  "xiang", "xiao",  "xin",  "xing",  "xiong", "xiu",  "xu",    "xuan",   "xue",   "xun",
    "ya",   "yan",  "yang",  "yao",   "ye",    "yi",   "yin",   "ying",  "yong", "you",   "yu",     "yuan",  "yue",
    "yun",  "ze",   "zhan",  "zhang", "zhao",  "zhe",  "zhen",  "zheng", "zhi",  "zhong", "zhou",   "zhu",   "zi",
    "zong"};
// 209 entries, all distinct.
static_assert(std::size(PINYIN_SYLLABLES_) == 209 && distinct(PINYIN_SYLLABLES_) == 209);

// Compound surnames and the single ones beyond the commonest (the last row: 盖, 葛, 费, 闵, 郎, 奚, 云, 卜, 桂,
// 贝, 吕 as passports write it, 贺兰).
constexpr std::string_view MORE_PINYIN_SURNAMES_[] = {
    "Ouyang",  "Situ",   "Shangguan", "Zhuge",    "Sima",     "Huangfu",  "Yuchi",   "Gongsun", "Murong", "Zhangsun",
    "Linghu",  "Helian", "Xianyu",    "Dongfang", "Xiahou",   "Duanmu",   "Nangong", "Yuwen",   "Wanyan", "Cen",
    "Gou",     "Qi",     "Ni",        "Niu",      "Xing",     "Bao",      "Lai",     "Hong",    "Pang",   "Tao",
    "Wen",     "Yin",    "Ou",        "Mu",       "Ji",       "Qu",       "Ke",      "Zhan",    "Bi",     "Chang",
    "Chai",    "Che",    "Jia",       "Lan",      "Ling",     "Miao",     "Nie",     "Ning",    "Pu",     "Qiao",
    "Rong",    "Ruan",   "Shang",     "Sheng",    "Tong",     "Weng",     "Xia",     "Xin",     "Yi",     "Ying",
    "Yue",     "Zang",   "Zhai",      "Zhuang",   "Zou",      "Zuo",      "Ai",      "An",      "Ban",    "Bian",
    "Bo",      "Chu",    "Cong",      "Diao",     "Gan",      "Geng",     "Gong",    "Guan",    "Hang",   "Hua",
    "Jian",    "Jiao",   "Jing",      "Ju",       "Kuang",    "Lian",     "Lou",     "Man",     "Mei",    "Ming",
    "Pei",     "Ping",   "Quan",      "Rao",      "Sang",     "Sha",      "Shan",    "Shu",     "Si",     "Tai",
    "Teng",    "Tu",     "Xian",      "Xiang",    "Xuan",     "Yong",     "You",     "Zha",     "Zhen",   "Zhong",
    "Zhuo",    "Zong",   "Leng",      "Lyu",      "Ran",      "Mi",       "Di",      "Dou",     "Huo",    "Kou",
    "Liao",    "Nong",   "Pi",        "Rui",      "Wuma",     "Tuoba",    "Huyan",   "Tantai",  "Dugu",   "Wenren",
    "Zhongli", "Chunyu", "Shentu",    "Baili",    "Diwu",     "Shanyu",   "Puyang",  "Ximen",   "Sikong", "Gongxi",
    "Qiguan",  "Gongye", "Zongzheng", "Zhongsun", "Xuanyuan", "Yuezheng", "Gai",     "Ge",      "Fei",    "Min",
    "Lang",    "Xi",     "Yun",       "Bu",       "Gui",      "Bei",      "Lv",      "Helan",
};
// Both "Lv" and "Lyu" are listed, and "Helan" beside "Helian", so an exact lookup finds either
// spelling of these surnames.
static_assert(std::size(MORE_PINYIN_SURNAMES_) == 158 && distinct(MORE_PINYIN_SURNAMES_) == 158);

// The full syllable set, against which PINYIN_SYLLABLES is a narrower subset in spirit; for
// example "wang" and "zhua" are here but absent from PINYIN_SYLLABLES.
constexpr std::string_view ALL_PINYIN_SYLLABLES_[] = {
    "a",     "ai",    "an",     "ang",   "ao",    "ba",    "bai",    "ban",    "bang",  "bao",   "bei",   "ben",
    "beng",  "bi",    "bian",   "biao",  "bie",   "bin",   "bing",   "bo",     "bu",    "ca",    "cai",   "can",
    "cang",  "cao",   "ce",     "cen",   "ceng",  "cha",   "chai",   "chan",   "chang", "chao",  "che",   "chen",
    "cheng", "chi",   "chong",  "chou",  "chu",   "chuai", "chuan",  "chuang", "chui",  "chun",  "chuo",  "ci",
    "cong",  "cou",   "cu",     "cuan",  "cui",   "cun",   "cuo",    "da",     "dai",   "dan",   "dang",  "dao",
    "de",    "deng",  "di",     "dian",  "diao",  "die",   "ding",   "diu",    "dong",  "dou",   "du",    "duan",
    "dui",   "dun",   "duo",    "e",     "ei",    "en",    "eng",    "er",     "fa",    "fan",   "fang",  "fei",
    "fen",   "feng",  "fo",     "fou",   "fu",    "ga",    "gai",    "gan",    "gang",  "gao",   "ge",    "gei",
    "gen",   "geng",  "gong",   "gou",   "gu",    "gua",   "guai",   "guan",   "guang", "gui",   "gun",   "guo",
    "ha",    "hai",   "han",    "hang",  "hao",   "he",    "hei",    "hen",    "heng",  "hong",  "hou",   "hu",
    "hua",   "huai",  "huan",   "huang", "hui",   "hun",   "huo",    "ji",     "jia",   "jian",  "jiang", "jiao",
    "jie",   "jin",   "jing",   "jiong", "jiu",   "ju",    "juan",   "jue",    "jun",   "ka",    "kai",   "kan",
    "kang",  "kao",   "ke",     "ken",   "keng",  "kong",  "kou",    "ku",     "kua",   "kuai",  "kuan",  "kuang",
    "kui",   "kun",   "kuo",    "la",    "lai",   "lan",   "lang",   "lao",    "le",    "lei",   "leng",  "li",
    "lia",   "lian",  "liang",  "liao",  "lie",   "lin",   "ling",   "liu",    "long",  "lou",   "lu",    "luan",
    "lun",   "luo",   "lv",     "lve",   "lyu",   "ma",    "mai",    "man",    "mang",  "mao",   "mei",   "men",
    "meng",  "mi",    "mian",   "miao",  "mie",   "min",   "ming",   "miu",    "mo",    "mou",   "mu",    "na",
    "nai",   "nan",   "nang",   "nao",   "nei",   "nen",   "neng",   "ni",     "nian",  "niang", "niao",  "nie",
    "nin",   "ning",  "niu",    "nong",  "nu",    "nuan",  "nuo",    "nv",     "nve",   "o",     "ou",    "pa",
    "pai",   "pan",   "pang",   "pao",   "pei",   "pen",   "peng",   "pi",     "pian",  "piao",  "pie",   "pin",
    "ping",  "po",    "pou",    "pu",    "qi",    "qia",   "qian",   "qiang",  "qiao",  "qie",   "qin",   "qing",
    "qiong", "qiu",   "qu",     "quan",  "que",   "qun",   "ran",    "rang",   "rao",   "re",    "ren",   "reng",
    "ri",    "rong",  "rou",    "ru",    "ruan",  "rui",   "run",    "ruo",    "sa",    "sai",   "san",   "sang",
    "sao",   "se",    "sen",    "seng",  "sha",   "shai",  "shan",   "shang",  "shao",  "she",   "shen",  "sheng",
    "shi",   "shou",  "shu",    "shua",  "shuai", "shuan", "shuang", "shui",   "shun",  "shuo",  "si",    "song",
    "sou",   "su",    "suan",   "sui",   "sun",   "suo",   "ta",     "tai",    "tan",   "tang",  "tao",   "te",
    "teng",  "ti",    "tian",   "tiao",  "tie",   "ting",  "tong",   "tou",    "tu",    "tuan",  "tui",   "tun",
    "tuo",   "wa",    "wai",    "wan",   "wang",  "wei",   "wen",    "weng",   "wo",    "wu",    "xi",    "xia",
    "xian",  "xiang", "xiao",   "xie",   "xin",   "xing",  "xiong",  "xiu",    "xu",    "xuan",  "xue",   "xun",
    "ya",    "yan",   "yang",   "yao",   "ye",    "yi",    "yin",    "ying",   "yong",  "you",   "yu",    "yuan",
    "yue",   "yun",   "za",     "zai",   "zan",   "zang",  "zao",    "ze",     "zei",   "zen",   "zeng",  "zha",
    "zhai",  "zhan",  "zhang",  "zhao",  "zhe",   "zhen",  "zheng",  "zhi",    "zhong", "zhou",  "zhu",   "zhua",
    "zhuai", "zhuan", "zhuang", "zhui",  "zhun",  "zhuo",  "zi",     "zong",   "zou",   "zu",    "zuan",  "zui",
    "zun",   "zuo",
};
// 398 entries, all distinct; the quadratic distinct call above is largest for this list.
static_assert(std::size(ALL_PINYIN_SYLLABLES_) == 398 && distinct(ALL_PINYIN_SYLLABLES_) == 398);

// Both "Center" and "Centre" are listed because the exact, case-sensitive comparison would
// otherwise miss one spelling.
constexpr std::string_view PLACE_WORDS_[] = {
    "Way",    "Bay",    "Road",   "Lane",    "Zone",     "Park",     "City",     "Town",    "Lake",
    "Hill",   "Drive",  "Tower",  "Plaza",   "River",    "Street",   "Avenue",   "Center",  "Centre",
    "Island", "County", "Bridge", "Village", "District", "Building", "Province", "Mountain"};
// 26 entries, all distinct.
static_assert(std::size(PLACE_WORDS_) == 26 && distinct(PLACE_WORDS_) == 26);

// The one-letter "A" is an entry, so a lone capital A in text matches as a determiner; "a" in
// lower case does not.
constexpr std::string_view ORG_DETERMINERS_[] = {"The", "Our", "Any", "Your", "This", "Each", "Such", "An", "A"};
// 9 entries, all distinct.
static_assert(std::size(ORG_DETERMINERS_) == 9 && distinct(ORG_DETERMINERS_) == 9);

// "Supreme" counts as a determiner here and is also a COURT_WORDS entry, so it can open a court
// name and also be one of its generic words.
constexpr std::string_view COURT_DETERMINERS_[] = {"An", "The", "This", "Such", "Said", "Supreme"};
// 6 entries, all distinct.
static_assert(std::size(COURT_DETERMINERS_) == 6 && distinct(COURT_DETERMINERS_) == 6);

// Near-twins are separate entries because comparison is byte-exact: "Of" and "of", "Sub-branch"
// and "Sub-Branch", and "People’s" with a curly apostrophe beside "People's" with a straight one;
// dropping either twin makes text in that spelling stop matching.
constexpr std::string_view COURT_WORDS_[] = {
    "The",        "This",   "Such",      "Said",       "High",       "Higher",  "Supreme",   "Intermediate",
    "District",   "Basic",  "Maritime",  "Commercial", "County",     "Circuit", "Municipal", "People’s",
    "People's",   "Court",  "Courts",    "Chinese",    "China",      "English", "British",   "Foreign",
    "Local",      "Appeal", "Appellate", "Trial",      "Of",         "of",      "City",      "Province",
    "Solicitors", "Bank",   "Branch",    "Sub-branch", "Sub-Branch", "Federal", "State",     "National",
    "Family",     "Civil",  "Criminal",  "Arbitration"};
// 44 entries; the twin spellings above pass the distinct check because they differ in at least one
// byte.
static_assert(std::size(COURT_WORDS_) == 44 && distinct(COURT_WORDS_) == 44);

// All entries are capitalised, so "Pay" matches where "pay" in mid-sentence does not.
constexpr std::string_view LEAD_WORDS_[] = {
    "The", "Pay", "Via", "For", "To",     "By",    "Paid", "With", "From", "Contact", "Dear", "Please", "And",
    "Or",  "In",  "At",  "On",  "Before", "Under", "Per",  "See",  "Call", "Email",   "Send", "Sent",   "Ask"};
// 26 entries, all distinct.
static_assert(std::size(LEAD_WORDS_) == 26 && distinct(LEAD_WORDS_) == 26);

}  // namespace

constinit const std::span<const std::string_view> EN_NAME_STOP_WORDS{EN_NAME_STOP_WORDS_};
constinit const std::span<const std::string_view> GIVEN_NAMES{GIVEN_NAMES_};
constinit const std::span<const std::string_view> PINYIN_SURNAMES{PINYIN_SURNAMES_};
constinit const std::span<const std::string_view> PINYIN_SYLLABLES{PINYIN_SYLLABLES_};
constinit const std::span<const std::string_view> MORE_PINYIN_SURNAMES{MORE_PINYIN_SURNAMES_};
// ALL_PINYIN_SYLLABLES takes its length from its array, 398, the longest of the lists.
constinit const std::span<const std::string_view> ALL_PINYIN_SYLLABLES{ALL_PINYIN_SYLLABLES_};
constinit const std::span<const std::string_view> PLACE_WORDS{PLACE_WORDS_};
constinit const std::span<const std::string_view> ORG_DETERMINERS{ORG_DETERMINERS_};
constinit const std::span<const std::string_view> COURT_DETERMINERS{COURT_DETERMINERS_};
constinit const std::span<const std::string_view> COURT_WORDS{COURT_WORDS_};
// LEAD_WORDS is the last of the eleven spans declared in en.h; each is defined once here in the
// same way.
constinit const std::span<const std::string_view> LEAD_WORDS{LEAD_WORDS_};

// Only the views are copied, not the characters, so the set stays valid as long as the strings
// behind the span do; for the lists in this file that is the whole program run. An empty span
// gives an empty set.
WordSet::WordSet(std::span<const std::string_view> words) : sorted_(words.begin(), words.end()) {
    // Sorting uses std::string_view's byte-wise ordering, so in ASCII capitals sort before lower
    // case, e.g. "Of" before "of". Repeated words would sit side by side and do no harm to
    // lookups.
    std::sort(sorted_.begin(), sorted_.end());
}

// binary_search uses the same default ordering as the sort, which it requires, and answers in
// about log2(n) comparisons, e.g. about 6 for the 44 court words. The match is exact: "Court" is
// found, "court" is not, and on an empty set every lookup is false.
bool WordSet::contains(std::string_view word) const { return std::binary_search(sorted_.begin(), sorted_.end(), word); }

}  // namespace quorl::en
