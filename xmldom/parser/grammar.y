/* The XML grammar of the library. One grammar serves a whole document, an external DTD
 * subset and an external parsed entity; the scanner's start token selects which.
 *
 * Bison turns it into LALR(1) tables at build time. Only the tables are used: the library's
 * own engine (parser_engine.cpp) drives them and dispatches each reduction by rule number to
 * an action table. The rules are therefore listed one per production, in a fixed order and
 * without actions, so that bison's rule numbers are the production numbers the actions use.
 * Do not reorder, merge or insert rules.
 */
%define api.prefix {xmlgram}
%define api.pure full
%define api.value.type {void*}
%define api.token.prefix {TOKEN_}

%code {
/* The generated driver is never called; these keep it compilable. */
static int xmlgramlex(void**) { return 0; }
static void xmlgramerror(const char*) {}
}

%token DOCUMENT_START EXT_SUBSET_START EXT_ENTITY_START
%token S STAG_OPEN ETAG_OPEN NAME NAME_TOKEN LITERAL COMMENT PI CHAR_DATA ENTITY_REF CHAR_REF
%token CDATA_SECTION PE_REF IGNORE_SECTION BAD_MARKUP
%token VERSION ENCODING STANDALONE
%token DOCTYPE SYSTEM PUBLIC ELEMENT ATTLIST ENTITY NOTATION NDATA INCLUDE
%token EMPTY ANY CDATA ID IDREF IDREFS ENTITY_TYPE ENTITIES NMTOKEN NMTOKENS
%token PCDATA REQUIRED IMPLIED FIXED
%token START_TAG EMPTY_TAG END_TAG LEAF_ELEMENT
%token XML_DECL_OPEN "<?xml"
%token PI_CLOSE "?>"
%token DECL_OPEN "<!"
%token COND_OPEN "<!["
%token COND_CLOSE "]]>"
%token GT ">"
%token SLASH "/"
%token EQ "="
%token LBRACKET "["
%token RBRACKET "]"
%token LPAREN "("
%token RPAREN ")"
%token BAR "|"
%token COMMA ","
%token STAR "*"
%token PLUS "+"
%token QUESTION "?"
%token PERCENT "%"
%token SEMICOLON ";"

%start start

%%

start: DOCUMENT_START document;  /* 1 */
start: EXT_SUBSET_START extSubset;  /* 2 */
start: EXT_ENTITY_START extParsedEnt;  /* 3 */
document: prolog element;  /* 4 */
document: prolog element MiscList;  /* 5 */
extSubset: %empty;  /* 6 */
extSubset: extSubsetDecl;  /* 7 */
extSubset: TextDecl extSubsetDecl;  /* 8 */
extParsedEnt: %empty;  /* 9 */
extParsedEnt: content OptS;  /* 10 */
extParsedEnt: TextDecl content OptS;  /* 11 */
prolog: XMLDeclOpt;  /* 12 */
prolog: XMLDeclOpt MiscList;  /* 13 */
prolog: XMLDeclOpt doctypedecl;  /* 14 */
prolog: XMLDeclOpt doctypedecl MiscList;  /* 15 */
prolog: XMLDeclOpt MiscList doctypedecl;  /* 16 */
prolog: XMLDeclOpt MiscList doctypedecl MiscList;  /* 17 */
XMLDeclOpt: %empty;  /* 18 */
XMLDeclOpt: XML_DECL_OPEN VersionInfo XMLDeclTail PI_CLOSE;  /* 19 */
VersionInfo: S VERSION Eq VersionNum;  /* 20 */
VersionNum: QuotedValue;  /* 21 */
QuotedValue: LITERAL;  /* 22 */
XMLDeclTail: %empty;  /* 23 */
XMLDeclTail: S;  /* 24 */
XMLDeclTail: EncodingDecl OptS;  /* 25 */
XMLDeclTail: SDDecl OptS;  /* 26 */
XMLDeclTail: EncodingDecl SDDecl OptS;  /* 27 */
EncodingDecl: S ENCODING Eq EncName;  /* 28 */
EncName: QuotedValue;  /* 29 */
SDDecl: S STANDALONE Eq QuotedValue;  /* 30 */
Eq: EQ;  /* 31 */
Eq: EQ S;  /* 32 */
Eq: S EQ;  /* 33 */
Eq: S EQ S;  /* 34 */
MiscList: Misc;  /* 35 */
MiscList: MiscList Misc;  /* 36 */
Misc: PIItem;  /* 37 */
Misc: COMMENT;  /* 38 */
Misc: S;  /* 39 */
PIItem: PI;  /* 40 */
element: EmptyElemTag;  /* 41 */
element: STag ETag;  /* 42 */
element: STag content ETag;  /* 43 */
STag: STAG_OPEN OptS GT;  /* 44 */
STag: STAG_OPEN AttributeList OptS GT;  /* 45 */
EmptyElemTag: STAG_OPEN OptS SLASH GT;  /* 46 */
EmptyElemTag: STAG_OPEN AttributeList OptS SLASH GT;  /* 47 */
ETag: ETAG_OPEN OptS GT;  /* 48 */
AttributeList: SAttribute;  /* 49 */
AttributeList: AttributeList SAttribute;  /* 50 */
SAttribute: S Attribute;  /* 51 */
Attribute: NAME Eq AttValue;  /* 52 */
AttValue: LITERAL;  /* 53 */
content: ContentItem;  /* 54 */
content: content ContentItem;  /* 55 */
ContentItem: COMMENT;  /* 56 */
ContentItem: CDATA_SECTION;  /* 57 */
ContentItem: CHAR_DATA;  /* 58 */
ContentItem: element;  /* 59 */
ContentItem: Reference;  /* 60 */
ContentItem: PIItem;  /* 61 */
Reference: CHAR_REF;  /* 62 */
Reference: ENTITY_REF;  /* 63 */
doctypedecl: DECL_OPEN DoctypeName GT;  /* 64 */
doctypedecl: DECL_OPEN DoctypeName IntSubsetPart GT;  /* 65 */
doctypedecl: DECL_OPEN DoctypeName S SYSTEM S LITERAL GT;  /* 66 */
doctypedecl: DECL_OPEN DoctypeName S SYSTEM S LITERAL IntSubsetPart GT;  /* 67 */
doctypedecl: DECL_OPEN DoctypeName S PUBLIC S LITERAL S LITERAL GT;  /* 68 */
doctypedecl: DECL_OPEN DoctypeName S PUBLIC S LITERAL S LITERAL IntSubsetPart GT;  /* 69 */
DoctypeName: DOCTYPE S NAME;  /* 70 */
IntSubsetPart: S;  /* 71 */
IntSubsetPart: OptS LBRACKET RBRACKET OptS;  /* 72 */
IntSubsetPart: OptS LBRACKET intSubset RBRACKET OptS;  /* 73 */
intSubset: IntSubsetItem;  /* 74 */
intSubset: intSubset IntSubsetItem;  /* 75 */
IntSubsetItem: markupdecl;  /* 76 */
IntSubsetItem: PEReference;  /* 77 */
IntSubsetItem: S;  /* 78 */
PEReference: PE_REF;  /* 79 */
markupdecl: COMMENT;  /* 80 */
markupdecl: elementdecl;  /* 81 */
markupdecl: AttlistDecl;  /* 82 */
markupdecl: EntityDecl;  /* 83 */
markupdecl: NotationDecl;  /* 84 */
markupdecl: PIItem;  /* 85 */
elementdecl: DECL_OPEN ELEMENT S NAME S contentspec OptS GT;  /* 86 */
contentspec: Mixed;  /* 87 */
contentspec: ANY;  /* 88 */
contentspec: EMPTY;  /* 89 */
contentspec: children Quantifier;  /* 90 */
children: seq;  /* 91 */
children: choice;  /* 92 */
seq: LPAREN OptS cp RPAREN;  /* 93 */
seq: LPAREN OptS cp S RPAREN;  /* 94 */
seq: LPAREN OptS cp SeqTail OptS RPAREN;  /* 95 */
SeqTail: SeqItem;  /* 96 */
SeqTail: SeqTail SeqItem;  /* 97 */
SeqItem: OptS COMMA OptS cp;  /* 98 */
choice: LPAREN OptS cp ChoiceTail OptS RPAREN;  /* 99 */
ChoiceTail: ChoiceItem;  /* 100 */
ChoiceTail: ChoiceTail ChoiceItem;  /* 101 */
ChoiceItem: OptS BAR OptS cp;  /* 102 */
cp: seq Quantifier;  /* 103 */
cp: choice Quantifier;  /* 104 */
cp: NAME Quantifier;  /* 105 */
Quantifier: %empty;  /* 106 */
Quantifier: PLUS;  /* 107 */
Quantifier: STAR;  /* 108 */
Quantifier: QUESTION;  /* 109 */
Mixed: MixedNames STAR;  /* 110 */
Mixed: LPAREN OptS PCDATA OptS RPAREN;  /* 111 */
Mixed: LPAREN OptS PCDATA OptS RPAREN STAR;  /* 112 */
MixedNames: LPAREN OptS PCDATA MixedNameList OptS RPAREN;  /* 113 */
MixedNameList: MixedName;  /* 114 */
MixedNameList: MixedNameList MixedName;  /* 115 */
MixedName: OptS BAR OptS NAME;  /* 116 */
AttlistDecl: DECL_OPEN ATTLIST S NAME AttDefList OptS GT;  /* 117 */
AttDefList: AttDef;  /* 118 */
AttDefList: AttDefList AttDef;  /* 119 */
AttDef: S NAME S AttType S DefaultDecl;  /* 120 */
AttType: EnumeratedType;  /* 121 */
AttType: TokenizedType;  /* 122 */
AttType: StringType;  /* 123 */
StringType: CDATA;  /* 124 */
TokenizedType: NMTOKENS;  /* 125 */
TokenizedType: NMTOKEN;  /* 126 */
TokenizedType: ENTITIES;  /* 127 */
TokenizedType: ENTITY_TYPE;  /* 128 */
TokenizedType: IDREFS;  /* 129 */
TokenizedType: IDREF;  /* 130 */
TokenizedType: ID;  /* 131 */
EnumeratedType: Enumeration;  /* 132 */
EnumeratedType: NotationType;  /* 133 */
Enumeration: LPAREN OptS EnumValue OptS RPAREN;  /* 134 */
Enumeration: LPAREN OptS EnumValue EnumTail OptS RPAREN;  /* 135 */
NotationType: NOTATION S LPAREN OptS EnumValue OptS RPAREN;  /* 136 */
NotationType: NOTATION S LPAREN OptS EnumValue EnumTail OptS RPAREN;  /* 137 */
EnumTail: EnumItem;  /* 138 */
EnumTail: EnumTail EnumItem;  /* 139 */
EnumItem: OptS BAR OptS EnumValue;  /* 140 */
EnumValue: NAME;  /* 141 */
EnumValue: NAME_TOKEN;  /* 142 */
DefaultDecl: AttValue;  /* 143 */
DefaultDecl: IMPLIED;  /* 144 */
DefaultDecl: REQUIRED;  /* 145 */
DefaultDecl: FIXED S AttValue;  /* 146 */
EntityDecl: GEDecl;  /* 147 */
EntityDecl: PEDecl;  /* 148 */
GEDecl: DECL_OPEN ENTITY S NAME S EntityValue OptS GT;  /* 149 */
GEDecl: DECL_OPEN ENTITY S NAME S SYSTEM S LITERAL OptS GT;  /* 150 */
GEDecl: DECL_OPEN ENTITY S NAME S PUBLIC S LITERAL S LITERAL OptS GT;  /* 151 */
GEDecl: DECL_OPEN ENTITY S NAME S SYSTEM S LITERAL S NDATA S NAME OptS GT;  /* 152 */
GEDecl: DECL_OPEN ENTITY S NAME S PUBLIC S LITERAL S LITERAL S NDATA S NAME OptS GT;  /* 153 */
PEDecl: DECL_OPEN ENTITY S PERCENT S NAME S EntityValue OptS GT;  /* 154 */
PEDecl: DECL_OPEN ENTITY S PERCENT S NAME S SYSTEM S LITERAL OptS GT;  /* 155 */
PEDecl: DECL_OPEN ENTITY S PERCENT S NAME S PUBLIC S LITERAL S LITERAL OptS GT;  /* 156 */
EntityValue: LITERAL;  /* 157 */
NotationDecl: DECL_OPEN NOTATION S NAME PublicID GT;  /* 158 */
NotationDecl: DECL_OPEN NOTATION S NAME S SYSTEM S LITERAL OptS GT;  /* 159 */
NotationDecl: DECL_OPEN NOTATION S NAME S PUBLIC S LITERAL S LITERAL OptS GT;  /* 160 */
PublicID: S PUBLIC S LITERAL;  /* 161 */
PublicID: S PUBLIC S LITERAL S;  /* 162 */
TextDecl: XML_DECL_OPEN VersionInfo EncodingDecl OptS PI_CLOSE;  /* 163 */
extSubsetDecl: ExtSubsetItem;  /* 164 */
extSubsetDecl: extSubsetDecl ExtSubsetItem;  /* 165 */
ExtSubsetItem: markupdecl;  /* 166 */
ExtSubsetItem: conditionalSect;  /* 167 */
ExtSubsetItem: PEReference;  /* 168 */
ExtSubsetItem: S;  /* 169 */
conditionalSect: includeSect;  /* 170 */
conditionalSect: ignoreSect;  /* 171 */
includeSect: COND_OPEN OptS INCLUDE OptS LBRACKET COND_CLOSE;  /* 172 */
includeSect: COND_OPEN OptS INCLUDE OptS LBRACKET extSubsetDecl COND_CLOSE;  /* 173 */
ignoreSect: COND_OPEN OptS IGNORE_SECTION;  /* 174 */
OptS: %empty;  /* 175 */
OptS: S;  /* 176 */
TextDecl: XML_DECL_OPEN EncodingDecl OptS PI_CLOSE;  /* 177 */
/* Tags the scanner read whole: each takes the place of the token sequence of rules 44-48. */
STag: START_TAG;  /* 178 */
EmptyElemTag: EMPTY_TAG;  /* 179 */
ETag: END_TAG;  /* 180 */
/* An element of a start tag, one text or none, and its end tag, read whole: the place of its
 * token sequence STag content ETag. */
element: LEAF_ELEMENT;  /* 181 */
/* An external parsed entity of white space alone, after its text declaration or not. */
extParsedEnt: S;  /* 182 */
extParsedEnt: TextDecl;  /* 183 */
extParsedEnt: TextDecl S;  /* 184 */
/* Through an external parameter entity referred to from the internal subset. */
IntSubsetItem: conditionalSect;  /* 185 */
/* An attribute-list declaration may declare no attribute. */
AttlistDecl: DECL_OPEN ATTLIST S NAME OptS GT;  /* 186 */
%%
