// The word lists that tell where a name in Latin letters ends.
#include "latin_names.h"

namespace quorl::en {

namespace {

// Entries are lower-case, unlike the capitalised words of the other lists. Slash forms (a/l, a/p,
// s/o, d/o) stand whole as single entries, and the single letters b, e and y are entries of their
// own. St is an entry both here and in NOT_A_PERSON_WORDS, so removing it from one list leaves it
// in the other.
constexpr std::string_view NAME_PARTICLES_[] = {
    "van", "von", "der", "den", "de",  "del", "della", "los", "las", "delle", "dei", "di", "da", "das", "do",
    "dos", "du",  "la",  "le",  "les", "ter", "ten",   "te",  "zu",  "y",     "e",   "al", "el", "bin", "binti",
    "bte", "bt",  "b",   "ibn", "ben", "bat", "a/l",   "a/p", "s/o", "d/o",   "mac", "ap", "st"};

// Words are capitalised and acronyms are in capitals, with one entry for each spelling: No and NO,
// Tbd and TBD, and Tba and TBA are separate entries. Months and weekdays appear both in full and
// shortened. May is not among the months here but is in WORD_GIVEN_NAMES. April and June stand
// both here and in WORD_GIVEN_NAMES. Jan is not among the short months but is in MORE_GIVEN_NAMES.
// Partners is also in NOT_A_PERSON_WORDS.
constexpr std::string_view NAME_ENDING_WORDS_[] = {
    // months and weekdays
    "January", "February", "March", "April", "June", "July", "August", "September", "October", "November", "December",
    "Feb", "Mar", "Apr", "Jul", "Aug", "Sep", "Sept", "Oct", "Nov", "Dec", "Monday", "Tuesday", "Wednesday", "Thursday",
    "Friday", "Saturday", "Sunday", "Mon", "Tue", "Tues", "Wed", "Thu", "Thur", "Thurs", "Fri", "Sat", "Today",
    "Tomorrow", "Yesterday",
    // job titles and offices
    "Sales", "Director", "Manager", "Engineer", "Officer", "Assistant", "Head", "Lead", "Chief", "Senior", "Junior",
    "President", "Vice", "Procurement", "Purchasing", "Finance", "Financial", "Marketing", "Operations", "Account",
    "Accounts", "Partner", "Associate", "Consultant", "Representative", "Rep", "Coordinator", "Specialist",
    "Supervisor", "Secretary", "Advisor", "Adviser", "Analyst", "Executive", "Administrator", "Admin", "Team", "Dept",
    "Department", "Division", "Office", "Staff", "Support", "Reception", "Customer", "Service", "Services", "Legal",
    "Counsel", "Accountant", "Auditor", "Buyer", "Seller", "Owner", "Founder", "Chairman", "Chairwoman", "Principal",
    "Teacher", "Professor", "Lecturer", "Student", "Intern", "Trainee", "Doctor", "Nurse", "Driver", "Agent", "Broker",
    "Clerk", "Designer", "Developer", "Programmer", "Architect", "Technician", "Operator", "Logistics", "Quality",
    "Product", "Project", "Programme", "Program", "General", "Regional", "Country", "Global", "Business", "Development",
    "Research", "Human", "Resources", "Engineering", "Technical", "Production", "Purchase", "Import", "Export", "Trade",
    "Commercial", "Management", "Warehouse", "Facilities", "Payroll", "Treasury", "Compliance", "Security", "Billing",
    "Helpdesk", "Recruitment", "Training", "Maintenance", "Accounting",
    // form and letter words
    "Name", "Names", "Address", "Tel", "Telephone", "Phone", "Mobile", "Fax", "Email", "Mail", "Website", "Web", "Date",
    "Time", "Subject", "Re", "Fw", "Fwd", "Ref", "Reference", "No", "Number", "Title", "Position", "Role", "Gender",
    "Sex", "Male", "Female", "Age", "Nationality", "Passport", "Visa", "Signature", "Signed", "Sign", "Stamp", "Seal",
    "Page", "Attachment", "Attached", "Please", "Kindly", "Note", "Notes", "Remark", "Remarks", "Adult", "Child",
    "Children", "Infant", "None", "Nil", "Yes", "Required", "Optional", "Unknown", "Pending", "Confirmed", "Tbd", "Tba",
    "Same", "Self", "Single", "Married", "Other", "Others", "Total", "Subtotal", "Amount", "Invoice", "Receipt",
    "Order", "Quotation", "Contract", "Agreement", "Payment", "Price", "Qty", "Quantity", "Item", "Items",
    "Description", "Details", "Detail", "Info", "Information", "Summary", "Status", "Dear", "Sir", "Sirs", "Madam",
    "Hi", "Hello", "Thanks", "Thank", "Regards", "Best", "Sincerely", "Cheers", "Board", "Members", "Colleagues",
    "Friends", "Parents", "Students", "Valued", "Customers", "Partners", "Guys", "Hiring", "Committee", "Shareholders",
    "Investors", "There", "Welcome", "Congratulations", "Happy", "Good", "Morning", "Afternoon", "Evening", "Night",
    "All", "Everyone", "The", "This", "That", "These", "Those", "And", "Or", "Of", "For", "With", "From", "To", "In",
    "On", "At", "By", "Via", "Per", "Cc", "Bcc", "Attn", "Attention", "Sent", "Received", "Dated", "Mr", "Mrs", "Ms",
    "Miss", "Dr", "Prof", "Mx", "Jr", "Sr",
    // languages and peoples
    "English", "Chinese", "Mandarin", "Cantonese", "German", "French", "Spanish", "Japanese", "Korean", "Russian",
    "Arabic", "Malay", "Thai", "Vietnamese", "Indonesian", "Italian", "Portuguese", "Dutch", "Hindi",
    // acronyms of offices, goods and trade
    "IT", "HR", "PR", "QA", "QC", "AI", "ID", "PC", "TV", "CEO", "CFO", "CTO", "COO", "CMO", "VP", "GM", "MD", "PM",
    "USB", "PDF", "VIP", "API", "APP", "OEM", "ODM", "ERP", "CRM", "SAP", "BOM", "MOQ", "FOB", "CIF", "EXW", "DDP",
    "VAT", "GST", "ATM", "SIM", "GPS", "LED", "LCD", "SUV", "DHL", "UPS", "EMS", "SF", "FAQ", "KPI", "ETA", "ETD",
    "TBD", "TBA", "OK", "NO", "N"};

// Every entry is a single word with no blank, so places of several words stand as their parts (Sri
// and Lanka, Saudi and Arabia, United and Kingdom, New and Zealand). Legal forms keep the casing
// they are written in (GmbH, ApS, SpA), and some appear in two casings (Llc and LLC, Plc and PLC).
// Cafe and Café are both listed because the accented form is a different run of UTF-8 bytes.
constexpr std::string_view NOT_A_PERSON_WORDS_[] = {
    // company forms and institutions
    "Co", "Company", "Ltd", "Limited", "Inc", "Incorporated", "Corp", "Corporation", "Group", "Holdings", "Llc", "LLC",
    "LLP", "PLC", "Plc", "GmbH", "AG", "SA", "BV", "NV", "Pte", "Pty", "PT", "Tbk", "Sdn", "Bhd", "Berhad", "Pvt", "KG",
    "Oy", "AB", "ApS", "JSC", "Kft", "SARL", "SAS", "SpA", "Srl", "Bank", "Hotel", "Hotels", "Resort", "Inn", "Hostel",
    "Airlines", "Airways", "Air", "University", "College", "School", "Academy", "Institute", "Hospital", "Clinic",
    "Centre", "Center", "Foundation", "Association", "Society", "Club", "Council", "Ministry", "Bureau", "Agency",
    "Authority", "Court", "Firm", "Partners", "Solicitors", "Studio", "Studios", "Technology", "Technologies", "Tech",
    "Trading", "Industries", "Industrial", "Enterprises", "Enterprise", "Solutions", "Systems", "Logistic", "Express",
    "Shipping", "Motors", "Electronics", "Pharma", "Pharmaceutical", "Capital", "Ventures", "Investments", "Insurance",
    "Securities", "Media", "Network", "Networks", "Software", "Labs", "Restaurant", "Cafe", "Café", "Shop", "Store",
    "Mall", "Market", "Supermarket", "Museum", "Gallery", "Theatre", "Theater", "Cinema", "Stadium", "Station",
    "Airport", "Terminal", "Port", "Harbour", "Harbor",
    // streets, buildings and places
    "Road", "Rd", "Street", "St", "Avenue", "Ave", "Drive", "Boulevard", "Blvd", "Highway", "Square", "Plaza", "Tower",
    "Towers", "Building", "Bldg", "Block", "Room", "Floor", "Suite", "Unit", "Flat", "Apartment", "Apartments",
    "Mansion", "Villa", "Villas", "Garden", "Gardens", "Estate", "Zone", "District", "City", "Town", "Village",
    "County", "Province", "State", "Island", "Islands", "Beach", "Lake", "River", "Hills", "Heights", "Mountain",
    "Valley", "Campus", "New", "North", "South", "East", "West", "Central", "Upper", "Lower",
    // countries and regions
    "China", "Germany", "Japan", "Korea", "Singapore", "Malaysia", "Indonesia", "Thailand", "Vietnam", "Philippines",
    "India", "France", "Italy", "Spain", "Russia", "Canada", "Australia", "America", "United", "Kingdom", "Britain",
    "England", "Scotland", "Wales", "Ireland", "Netherlands", "Holland", "Sweden", "Norway", "Denmark", "Finland",
    "Switzerland", "Austria", "Belgium", "Brazil", "Mexico", "Argentina", "Chile", "Peru", "Colombia", "Turkey",
    "Egypt", "Israel", "Dubai", "Emirates", "Macau", "Macao", "Taiwan", "Mongolia", "Tibet", "Nepal", "Pakistan",
    "Bangladesh", "Poland", "Portugal", "Greece", "Czech", "Hungary", "Ukraine", "Saudi", "Arabia", "Qatar", "Kuwait",
    "Iran", "Iraq", "Africa", "Nigeria", "Kenya", "Zealand", "Europe", "Asia", "Cambodia", "Laos", "Myanmar", "Brunei",
    "Sri", "Lanka", "Kazakhstan", "Uzbekistan", "USA", "UK", "UAE", "PRC", "EU", "HK", "SAR", "Beijing", "Shanghai",
    "Shenzhen", "Guangzhou", "Hangzhou", "Chengdu", "Wuhan", "Nanjing", "Tianjin", "Suzhou", "Xiamen", "Qingdao",
    "London", "Paris", "Berlin", "Munich", "Tokyo", "Seoul", "Bangkok", "Jakarta", "Manila", "Sydney", "Melbourne",
    "Toronto", "Vancouver", "York"};

// Entries are stored in lower case, and several hold two or three words joined by single blanks
// (name in english, contact person, traveller name). The Chinese entries have no case. None of
// these entries is also in PERSON_TABLE_HEADERS, so a header sits on exactly one side of the split
// between name columns and other person columns.
constexpr std::string_view NAME_COLUMN_HEADERS_[] = {
    "name",           "full name",    "english name",   "name in english",
    "surname",        "family name",  "last name",      "given name",
    "given names",    "first name",   "forename",       "forenames",
    "middle name",    "legal name",   "passenger",      "passenger name",
    "passengers",     "guest",        "guest name",     "guests",
    "traveller",      "traveler",     "traveller name", "contact",
    "contact person", "contact name", "attendee",       "attendees",
    "participant",    "participants", "employee",       "employee name",
    "staff name",     "student",      "student name",   "customer name",
    "client name",    "applicant",    "applicant name", "member",
    "member name",    "visitor",      "visitor name",   "speaker",
    "英文名",         "英文姓名",     "外文名",         "外文姓名",
    "拼音",           "姓名拼音",     "拼音姓名",       "护照姓名",
    "乘客",           "乘客姓名",     "住客",           "住客姓名",
    "旅客姓名",       "姓名",         "名字",           "学员",
    "学员姓名",       "外籍学员",     "员工姓名",       "成员",
    "嘉宾",           "参会人",       "联系人",         "客户姓名",
    "会员姓名",       "户名",         "收款人",         "收款人户名",
    "收款人姓名",     "账户名",       "账户名称",       "持卡人",
    "业主姓名"};

// These are lower-case headers of the other columns of a table about people, including one
// two-word and three-word entry (passport no, date of birth). The words email, phone, mobile,
// gender and passport, and the Chinese 电话 and 手机, also appear in the separate word list inside
// about_people in latin_names_keyed.cpp. Editing one list therefore leaves the other unchanged.
constexpr std::string_view PERSON_TABLE_HEADERS_[] = {
    "email",         "e-mail", "phone",       "tel",    "mobile", "title",    "position",    "department",
    "dept",          "role",   "nationality", "gender", "sex",    "passport", "passport no", "age",
    "date of birth", "dob",    "company",     "电话",   "手机",   "邮箱",     "职位",        "部门",
    "国籍",          "性别",   "护照",        "护照号", "职务",   "公司"};

// Given names beyond the English list of en_lists.cpp that name no English word: the names offices in
// China take (Cathy, Eason), and those of continental Europe, Vietnam, Korea and Japan that forms and
// rosters write in Latin letters.
constexpr std::string_view MORE_GIVEN_NAMES_[] = {
    "Cathy",     "Katie",     "Flora",      "Hazel",   "Sylvia",   "Vera",      "Yoyo",       "Zora",      "Alina",
    "Chloé",     "Zoey",      "Molly",      "Emmy",    "Lydia",    "Eason",     "Jacky",      "Felix",     "Hank",
    "Kobe",      "Neil",      "Rex",        "Sid",     "Toby",     "Dean",      "Ray",        "Kris",      "Rick",
    "Vince",     "Petra",     "Jörg",       "Jürgen",  "Günter",   "Uwe",       "Dieter",     "Wolfgang",  "Helmut",
    "Heinz",     "Ute",       "Sabine",     "Birgit",  "Monika",   "Ursula",    "Anke",       "Silke",     "Heike",
    "Tobias",    "Florian",   "Lukas",      "Jonas",   "Matthias", "Andreas",   "Thorsten",   "Sebastian", "Maximilian",
    "Anneliese", "Gisela",    "Hannelore",  "Renate",  "François", "Jean",      "Jacques",    "Philippe",  "Nicolas",
    "Sébastien", "Amélie",    "Céline",     "Hélène",  "Élodie",   "Sandrine",  "Isabelle",   "Nathalie",  "Giuseppe",
    "Giovanni",  "Francesco", "Alessandro", "Lorenzo", "Chiara",   "Francesca", "Alessandra", "Javier",    "Alejandro",
    "Pablo",     "Jorge",     "José",       "María",   "Carmen",   "Pilar",     "Søren",      "Bjørn",     "Jens",
    "Mette",     "Sigrid",    "Björn",      "Åsa",     "Jukka",    "Mikko",     "Aino",       "Piotr",     "Katarzyna",
    "Agnieszka", "Tomasz",    "Jan",        "Jiří",    "Petr",     "Tereza",    "Ayşe",       "Mehmet",    "Mustafa",
    "Emre",      "Zeynep",    "Minh",       "Anh",     "Linh",     "Thanh",     "Huong",      "Tuan",      "Duc",
    "Hoa",       "Jiwoo",     "Minseo",     "Seojun",  "Jiho",     "Minjun",    "Seoyeon",    "Jisoo",     "Haruto",
    "Sota",      "Yuto",      "Haruka",     "Yui",     "Sakura",   "Takumi",    "Daiki",      "Kenta",     "Yusuke",
    "Aiko",      "Emiko",     "Keiko",      "Naoko",   "Yoko",     "Takeshi",   "Satoshi",    "Kazuki",    "Ryota",
    "Esther",    "Elias",     "Théo",       "Theo",    "Rajesh",   "Sipho",     "Marites",    "Henrik",    "Oskar",
    "Priya",     "Anil",      "Sanjay",     "Ravi",    "Arjun",    "Deepa",     "Lakshmi",    "Fatma",     "Aisha",
    "Omar",      "Tariq",     "Youssef",    "Layla",   "Noura",    "Kwame",     "Amara",      "Chidi",     "Thabo"};

// Given names that are English words as well (May, Grace, Will, Rose): a name only where the text says a
// person stands there (a name column, a label, a greeting, a contact line, a Chinese surname after it).
constexpr std::string_view WORD_GIVEN_NAMES_[] = {
    "May",     "Will",  "Rose",   "Joy",   "Hope",  "Faith", "June",    "April",  "Summer", "Autumn", "Dawn",
    "Ivy",     "Amber", "Angel",  "Pearl", "Star",  "Sky",   "Rain",    "Bill",   "Mark",   "Pat",    "Art",
    "Sue",     "Bob",   "Rob",    "Don",   "Gene",  "Grant", "Chase",   "Hunter", "Miles",  "Rocky",  "Lucky",
    "Kitty",   "Candy", "Cherry", "Daisy", "Lily",  "Holly", "Heather", "Robin",  "Rosa",   "Grace",  "Jade",
    "Crystal", "Penny", "Ruby",   "Sunny", "Frank", "Jack",  "Victor",  "Carol",  "Iris",   "Stella", "Echo"};

// Family names of Korea and Japan as their owners write them in Latin letters.
constexpr std::string_view KOREAN_JAPANESE_SURNAMES_[] = {
    "Kim",      "Lee",      "Park",      "Choi",     "Jung",      "Jeong",     "Kang",      "Cho",      "Yoon",
    "Jang",     "Lim",      "Oh",        "Seo",      "Shin",      "Kwon",      "Hwang",     "Ahn",      "Yoo",
    "Jeon",     "Ko",       "Moon",      "Son",      "Bae",       "Baek",      "Heo",       "Nam",      "Noh",
    "Kwak",     "Sung",     "Cha",       "Joo",      "Woo",       "Ryu",       "Chae",      "Chung",    "Hyun",
    "Sato",     "Suzuki",   "Takahashi", "Tanaka",   "Watanabe",  "Ito",       "Yamamoto",  "Nakamura", "Kobayashi",
    "Kato",     "Yoshida",  "Yamada",    "Sasaki",   "Yamaguchi", "Matsumoto", "Inoue",     "Kimura",   "Hayashi",
    "Shimizu",  "Yamazaki", "Mori",      "Abe",      "Ikeda",     "Hashimoto", "Yamashita", "Ishikawa", "Nakajima",
    "Maeda",    "Fujita",   "Ogawa",     "Goto",     "Okada",     "Hasegawa",  "Murakami",  "Kondo",    "Ishii",
    "Saito",    "Sakamoto", "Endo",      "Aoki",     "Fujii",     "Nishimura", "Fukuda",    "Ota",      "Miura",
    "Fujiwara", "Okamoto",  "Matsuda",   "Nakagawa", "Nakano",    "Harada",    "Ono",       "Tamura",   "Takeuchi",
    "Kaneko",   "Wada",     "Nakayama",  "Ishida",   "Ueda",      "Morita",    "Hara",      "Shibata",  "Sakai",
    "Kudo",     "Yokoyama", "Miyazaki",  "Miyamoto", "Uchida",    "Takagi",    "Ando"};

// Family names of Hong Kong and Macau as their official romanisations write them (CHAN 陈, SZETO 司徒,
// LEONG 梁, IEONG 杨), in capitals. The English words among them (SO, TO, OR, MAN, TAI) are left out.
constexpr std::string_view CANTONESE_SURNAMES_[] = {
    "Au",   "Auyeung", "Chan",  "Chang", "Chau", "Cheang", "Chen", "Cheng", "Cheong", "Cheuk", "Cheung", "Chio", "Chiu",
    "Choi", "Chong",   "Chow",  "Chu",   "Chui", "Chung",  "Fok",  "Fong",  "Fung",   "Hau",   "Heung",  "Ho",   "Hon",
    "Hui",  "Hung",    "Ieong", "Iek",   "Ip",   "Kam",    "Kan",  "Ko",    "Kong",   "Koo",   "Ku",     "Kuan", "Kuok",
    "Kwan", "Kwok",    "Kwong", "Lai",   "Lam",  "Lau",    "Law",  "Lei",   "Leong",  "Leung", "Li",     "Liu",  "Lo",
    "Lok",  "Lou",     "Lui",   "Luk",   "Lum",  "Ma",     "Mak",  "Mok",   "Mui",    "Ng",    "Ngai",   "Ngan", "Pang",
    "Poon", "Sham",    "Shek",  "Shum",  "Sin",  "Sit",    "Siu",  "Sou",   "Suen",   "Sze",   "Szeto",  "Tam",  "Tang",
    "Tin",  "Tong",    "Tsang", "Tse",   "Tsoi", "Tsui",   "Tung", "Vong",  "Wan",    "Wong",  "Woo",    "Wu",   "Yam",
    "Yau",  "Yee",     "Yeung", "Yim",   "Yip",  "Yiu",    "Yu",   "Yuen",  "Yung"};

// Places of Hong Kong and Macau that read like a family name in capitals and its given syllables.
constexpr std::string_view CANTONESE_PLACE_NAMES_[] = {
    "Sham Shui Po", "Lai Chi Kok", "Ho Man Tin",   "Wong Tai Sin",  "Cheung Sha Wan", "Shek Kip Mei", "Siu Sai Wan",
    "Ma On Shan",   "Lei Yue Mun", "Tin Shui Wai", "Tsim Sha Tsui", "Kwun Tong",      "Sai Wan Ho",   "Shau Kei Wan",
    "Lam Tin",      "Sheung Wan",  "Wan Chai",     "Lok Fu",        "Tin Hau",        "Ho Chung",     "Yau Ma Tei",
    "Tung Chung",   "Ma Wan",      "Sai Kung",     "Kam Tin",       "Lau Fau Shan",   "Wu Kai Sha",   "Ma Tau Wai",
    "Ho Lap",       "Mong Kok",    "Kai Tak",      "Fo Tan",        "Yuen Long",      "Hung Hom",     "Ngau Tau Kok",
    "Ma Liu Shui",  "Chai Wan",    "Lo Wu",        "Lok Ma Chau",   "Kwai Chung",     "Tsing Yi",     "Ap Lei Chau"};

}  // namespace

// Each span takes its length from its array, so adding or removing an entry needs no edit here.
// constinit requires these spans to be constant-initialised, which happens before any dynamic
// initialisation; code in another file reading them during its own static setup sees them filled.
// The entries of CANTONESE_SURNAMES are written in title case. Choi, Chung, Ko and Woo also appear
// in KOREAN_JAPANESE_SURNAMES.
constinit const std::span<const std::string_view> CANTONESE_SURNAMES{CANTONESE_SURNAMES_};
// Every place is two or three title-case words joined by single blanks. Many lead with a word of
// CANTONESE_SURNAMES (Sham, Ho, Wong, Ma, Lam, Tin), but some do not (Tsim Sha Tsui, Kwun Tong,
// Mong Kok). Their later words are also short syllables, so a place written this way can have the
// shape of a family name followed by given syllables.
constinit const std::span<const std::string_view> CANTONESE_PLACE_NAMES{CANTONESE_PLACE_NAMES_};
// The view covers the lower-case particles, including the single-letter and slash entries, in the
// order they are listed.
constinit const std::span<const std::string_view> NAME_PARTICLES{NAME_PARTICLES_};
constinit const std::span<const std::string_view> NAME_ENDING_WORDS{NAME_ENDING_WORDS_};
// Entries here are single words; a phrase such as Hong Kong would have to be listed as its parts
// to be covered word by word.
constinit const std::span<const std::string_view> NOT_A_PERSON_WORDS{NOT_A_PERSON_WORDS_};
// Header entries keep their inner blanks, so a header text holding two blanks or a tab between its
// words is a different string from these entries.
constinit const std::span<const std::string_view> NAME_COLUMN_HEADERS{NAME_COLUMN_HEADERS_};
constinit const std::span<const std::string_view> PERSON_TABLE_HEADERS{PERSON_TABLE_HEADERS_};
// Accented entries are UTF-8 strings, and an unaccented twin is a separate entry where one is
// listed (Théo and Theo). Jan here also matches the short form of January, which NAME_ENDING_WORDS
// does not carry.
constinit const std::span<const std::string_view> MORE_GIVEN_NAMES{MORE_GIVEN_NAMES_};
// Some entries are near spellings of each other and stand separately (Rose and Rosa). June and
// April appear here and in NAME_ENDING_WORDS, so one word belongs to both lists.
constinit const std::span<const std::string_view> WORD_GIVEN_NAMES{WORD_GIVEN_NAMES_};
// Different romanisations of one family name are separate entries (Jung, Jeong and Chung; Yoo;
// Ryu). Korean names come first, then Japanese names, though nothing in the span marks where one
// group ends.
constinit const std::span<const std::string_view> KOREAN_JAPANESE_SURNAMES{KOREAN_JAPANESE_SURNAMES_};

}  // namespace quorl::en
