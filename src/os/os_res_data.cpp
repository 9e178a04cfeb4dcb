// The resource tables: string 101, the seven menu templates, the About dialog.
#include <cstddef>
#include <cstdint>

#include "os_const_win.h"
#include "impl_res.h"

namespace osres {

// A popup row at depth d; the rows of depth d + 1 after it are its contents. Its id stays 0
// because os_res_menu_load passes the new submenu's handle in that place.
#define P(d, t) {d, MF_POPUP, 0, t}
#define S(d) {d, MF_SEPARATOR, 0, nullptr}
// In the text, '&' marks the mnemonic letter and a tab separates the label from the shortcut shown
// at the right. The shortcut is only text here; changing it does not change any key handling.
#define I(d, id, t) {d, MF_STRING, id, t}

// The seven tables hold the same ids, depths and separators in the same order, so a command added
// here belongs in the other six as well. Id 59999 occurs twice in each, under the language popup
// and under the resolution popup, so the id alone does not tell which of the two is meant.
constexpr MenuRow kEnglish[] = {
    P(0, "&Game"), P(1, "&Language"), I(2, 59999, "Available Languages"), I(1, 40004, "&Back to Game"), S(1),
    I(1, 40005, "E&xit\tAlt+F4"),
    P(0, "&Display"), I(1, 50001, "&Low-res Fullscreen"), I(1, 50002, "&High-res Fullscreen"), S(1),
    I(1, 50003, "&Fullscreen\tF4"), I(1, 50004, "64K &Colors (Faster)"), I(1, 50005, "Default &Size"), S(1),
    P(1, "Change &Resolution"), I(2, 59999, "Available Modes"),
    P(0, "&Sound"), I(1, 51001, "Digital &Music\tF2"), I(1, 51002, "Sound &Effects\tF3"), S(1),
    P(1, "Music &Quality"), I(2, 51003, "&Low (faster)"), I(2, 51004, "&Medium"), I(2, 51005, "&High (slower)"),
    P(0, "&Help"), I(1, 41001, "&Help Topics\tF1"), S(1), I(1, 41002, "&About"),
};

// The bar's mnemonics are J, A, S and E. The help popup uses the last letter of "Aide" since A
// already opens "Affichage"; two equal letters on one level would make the key ambiguous.
constexpr MenuRow kFrench[] = {
    P(0, "&Jeu"), P(1, "&Langue"), I(2, 59999, "Langues disponibles"), I(1, 40004, "&Retour au jeu"), S(1),
    I(1, 40005, "&Quitter\tAlt+F4"),
    P(0, "&Affichage"), I(1, 50001, "Plein écran &basse résolution"), I(1, 50002, "Plein écran &haute résolution"),
    S(1), I(1, 50003, "&Plein écran\tF4"), I(1, 50004, "&Couleurs 64K (plus rapide)"),
    I(1, 50005, "&Taille par défaut"), S(1), P(1, "Changer la &résolution"), I(2, 59999, "Modes disponibles"),
    P(0, "&Son"), I(1, 51001, "&Musique numérique\tF2"), I(1, 51002, "&Effets sonores\tF3"), S(1),
    P(1, "&Qualité de la musique"), I(2, 51003, "&Basse (plus rapide)"), I(2, 51004, "&Moyenne"),
    I(2, 51005, "&Haute (plus lente)"),
    P(0, "Aid&e"), I(1, 41001, "&Rubriques d'aide\tF1"), S(1), I(1, 41002, "À &propos"),
};

// The bar uses J, P, S and Y. In the display popup "Pantalla completa" takes C, so the colours
// entry falls back to O.
constexpr MenuRow kSpanish[] = {
    P(0, "&Juego"), P(1, "&Idioma"), I(2, 59999, "Idiomas disponibles"), I(1, 40004, "&Volver al juego"), S(1),
    I(1, 40005, "&Salir\tAlt+F4"),
    P(0, "&Pantalla"), I(1, 50001, "Pantalla completa de &baja resolución"),
    I(1, 50002, "Pantalla completa de &alta resolución"), S(1), I(1, 50003, "Pantalla &completa\tF4"),
    I(1, 50004, "C&olores 64K (más rápido)"), I(1, 50005, "&Tamaño predeterminado"), S(1),
    P(1, "Cambiar &resolución"), I(2, 59999, "Modos disponibles"),
    P(0, "&Sonido"), I(1, 51001, "&Música digital\tF2"), I(1, 51002, "&Efectos de sonido\tF3"), S(1),
    P(1, "&Calidad de la música"), I(2, 51003, "&Baja (más rápida)"), I(2, 51004, "&Media"),
    I(2, 51005, "&Alta (más lenta)"),
    P(0, "A&yuda"), I(1, 41001, "&Temas de ayuda\tF1"), S(1), I(1, 41002, "&Acerca de"),
};

// The bar uses S, A, O and H: "Spiel" holds the S, so "Sound" is reached by its second letter.
constexpr MenuRow kGerman[] = {
    P(0, "&Spiel"), P(1, "&Sprache"), I(2, 59999, "Verfügbare Sprachen"), I(1, 40004, "&Zurück zum Spiel"), S(1),
    I(1, 40005, "&Beenden\tAlt+F4"),
    P(0, "&Anzeige"), I(1, 50001, "Vollbild mit &niedriger Auflösung"), I(1, 50002, "Vollbild mit &hoher Auflösung"),
    S(1), I(1, 50003, "&Vollbild\tF4"), I(1, 50004, "64K &Farben (schneller)"), I(1, 50005, "&Standardgröße"), S(1),
    P(1, "&Auflösung ändern"), I(2, 59999, "Verfügbare Modi"),
    P(0, "S&ound"), I(1, 51001, "Digitale &Musik\tF2"), I(1, 51002, "Sound&effekte\tF3"), S(1),
    P(1, "Musik&qualität"), I(2, 51003, "&Niedrig (schneller)"), I(2, 51004, "&Mittel"),
    I(2, 51005, "&Hoch (langsamer)"),
    P(0, "&Hilfe"), I(1, 41001, "&Hilfethemen\tF1"), S(1), I(1, 41002, "&Info"),
};

// The bar uses G, S, U and A, with "Suono" on U because "Schermo" has the S.
constexpr MenuRow kItalian[] = {
    P(0, "&Gioco"), P(1, "&Lingua"), I(2, 59999, "Lingue disponibili"), I(1, 40004, "&Torna al gioco"), S(1),
    I(1, 40005, "&Esci\tAlt+F4"),
    P(0, "&Schermo"), I(1, 50001, "Schermo intero a &bassa risoluzione"),
    I(1, 50002, "Schermo intero ad &alta risoluzione"), S(1), I(1, 50003, "Schermo &intero\tF4"),
    I(1, 50004, "&Colori 64K (più veloce)"), I(1, 50005, "&Dimensione predefinita"), S(1),
    P(1, "Cambia &risoluzione"), I(2, 59999, "Modalità disponibili"),
    P(0, "S&uono"), I(1, 51001, "&Musica digitale\tF2"), I(1, 51002, "&Effetti sonori\tF3"), S(1),
    P(1, "&Qualità della musica"), I(2, 51003, "&Bassa (più veloce)"), I(2, 51004, "&Media"),
    I(2, 51005, "&Alta (più lenta)"),
    P(0, "&Aiuto"), I(1, 41001, "&Argomenti della guida\tF1"), S(1), I(1, 41002, "&Informazioni"),
};

// The bar uses J, E, S and U; "Ajuda" avoids J, which "Jogo" holds.
constexpr MenuRow kPortuguese[] = {
    P(0, "&Jogo"), P(1, "&Idioma"), I(2, 59999, "Idiomas disponíveis"), I(1, 40004, "&Voltar ao jogo"), S(1),
    I(1, 40005, "&Sair\tAlt+F4"),
    P(0, "&Ecrã"), I(1, 50001, "Ecrã inteiro de &baixa resolução"), I(1, 50002, "Ecrã inteiro de &alta resolução"),
    S(1), I(1, 50003, "Ecrã &inteiro\tF4"), I(1, 50004, "&Cores 64K (mais rápido)"),
    I(1, 50005, "&Tamanho predefinido"), S(1), P(1, "Alterar &resolução"), I(2, 59999, "Modos disponíveis"),
    P(0, "&Som"), I(1, 51001, "&Música digital\tF2"), I(1, 51002, "&Efeitos sonoros\tF3"), S(1),
    P(1, "&Qualidade da música"), I(2, 51003, "&Baixa (mais rápida)"), I(2, 51004, "&Média"),
    I(2, 51005, "&Alta (mais lenta)"),
    P(0, "Aj&uda"), I(1, 41001, "&Tópicos de ajuda\tF1"), S(1), I(1, 41002, "&Acerca de"),
};

// Labels without Latin letters carry the mnemonic in parentheses at the end, before any tab. The
// letters are the same as in the English table, so a change there should be repeated here.
constexpr MenuRow kJapanese[] = {
    P(0, "ゲーム(&G)"), P(1, "言語(&L)"), I(2, 59999, "使用可能な言語"), I(1, 40004, "ゲームに戻る(&B)"), S(1),
    I(1, 40005, "終了(&X)\tAlt+F4"),
    P(0, "表示(&D)"), I(1, 50001, "低解像度フルスクリーン(&L)"), I(1, 50002, "高解像度フルスクリーン(&H)"), S(1),
    I(1, 50003, "フルスクリーン(&F)\tF4"), I(1, 50004, "65536色 (高速)(&C)"), I(1, 50005, "標準サイズ(&S)"), S(1),
    P(1, "解像度の変更(&R)"), I(2, 59999, "使用可能なモード"),
    P(0, "サウンド(&S)"), I(1, 51001, "デジタル音楽(&M)\tF2"), I(1, 51002, "効果音(&E)\tF3"), S(1),
    P(1, "音楽の品質(&Q)"), I(2, 51003, "低 (高速)(&L)"), I(2, 51004, "中(&M)"), I(2, 51005, "高 (低速)(&H)"),
    P(0, "ヘルプ(&H)"), I(1, 41001, "ヘルプ トピック(&H)\tF1"), S(1), I(1, 41002, "バージョン情報(&A)"),
};

#undef P
#undef S
#undef I

// Windows language ids, in the order in which os_res_menu_languages reports them. The low ten bits
// are the language and the rest the regional variant: 2070 is 0x0816, language 0x16 with variant
// 2, Portuguese of Portugal. os_res_menu_load compares the whole id, so Brazilian Portuguese,
// 1046, does not find this menu.
constexpr MenuTemplate kMenus[] = {
    {1033, kEnglish, sizeof kEnglish / sizeof kEnglish[0]},
    {1036, kFrench, sizeof kFrench / sizeof kFrench[0]},
    {1034, kSpanish, sizeof kSpanish / sizeof kSpanish[0]},
    {1031, kGerman, sizeof kGerman / sizeof kGerman[0]},
    {1040, kItalian, sizeof kItalian / sizeof kItalian[0]},
    {2070, kPortuguese, sizeof kPortuguese / sizeof kPortuguese[0]},
    {1041, kJapanese, sizeof kJapanese / sizeof kJapanese[0]},
};
constexpr size_t kMenuCount = sizeof kMenus / sizeof kMenus[0];
// The quotes are part of the name. The menu lookups compare it as it stands, ignoring case only,
// so a caller must pass the quotes too, unlike for the icon, where they are optional.
constexpr const char* kMenuName = "\"LORVANE\"";

struct StringRes {
  uint32_t id;
  const char* text;
};
// Searched from the front, so with a repeated id the first entry would win.
constexpr StringRes kStrings[] = {{101, "RESOURCE.DAT"}};

constexpr uint32_t DS_MODALFRAME = 0x80, DS_CENTER = 0x800;
// Positions and sizes are in dialog units. The text rows start every 10 units and are 8 high,
// which leaves a gap of 2. The button spans 59 to 109, centred on 84, half the dialog's width, and
// ends at 92 of 96; another text row would need the button moved down and the dialog made taller.
// Id 1 is the Windows IDOK.
constexpr OS_DLG_ITEM kAboutItems[] = {
    {OS_DLG_ICON, 108, "Lorvane", 8, 8, 21, 20, false},
    {OS_DLG_STATIC, 101, "", 40, 8, 120, 8, false},
    {OS_DLG_STATIC, 102, "", 40, 18, 120, 8, false},
    {OS_DLG_STATIC, 103, "", 40, 28, 120, 8, false},
    {OS_DLG_STATIC, 104, "", 40, 38, 120, 8, false},
    {OS_DLG_STATIC, 105, "", 40, 48, 120, 8, false},
    {OS_DLG_STATIC, 106, "", 40, 58, 120, 8, false},
    {OS_DLG_STATIC, 107, "", 40, 68, 120, 8, false},
    {OS_DLG_BUTTON, 1, "&Ok", 59, 78, 50, 14, true},
};
// The count comes from the array itself, so items can be added without touching it.
constexpr OS_DLG_TEMPLATE kAbout = {"AboutBox", 168, 96, "Arial", 8,
                                    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | DS_CENTER, kAboutItems,
                                    sizeof kAboutItems / sizeof kAboutItems[0]};

}  // namespace osres

const char* osres_menu_name() { return osres::kMenuName; }
// Null past the last menu is what ends the loops in the resource lookups.
const osres::MenuTemplate* osres_menu_at(size_t i) { return i < osres::kMenuCount ? &osres::kMenus[i] : nullptr; }
const OS_DLG_TEMPLATE* osres_about() { return &osres::kAbout; }
const char* osres_string(uint32_t id) {
  for (const auto& s : osres::kStrings)
    if (s.id == id) return s.text;
  return nullptr;
}
