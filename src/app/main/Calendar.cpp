// The sign table and the month names.
#include "app/main/Calendar.h"

QString IntToMonth(int Number)
{
    static const char *const months[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                         "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    if (Number < 1 || Number > 12)
        return QStringLiteral("NULL");
    return QLatin1String(months[Number - 1]);
}

QString signo(int Numero)
{
    static const char16_t *const names[] = {u"Áries",     u"Touro",       u"Gêmeos",  u"Câncer",
                                            u"Leão",      u"Virgem",      u"Libra",   u"Escorpião",
                                            u"Sagitário", u"Capricórnio", u"Aquário", u"Peixes"};
    if (Numero < 1 || Numero > 12)
        return QStringLiteral("NULL");
    return QString::fromUtf16(names[Numero - 1]);
}

int getSignoBR(int Dia, int Mes)
{
    // Each sign holds from a day of its first month to a day of its second.
    // The rules are tried in this order and the first that holds wins, which
    // settles the two days that fall in two signs (21/1 and 23/8).
    struct Rule
    {
        int sign, firstMonth, fromDay, secondMonth, toDay;
    };
    static constexpr Rule rules[] = {
        {1, 3, 21, 4, 20},   {2, 4, 21, 5, 20},   {3, 5, 21, 6, 20},  {4, 6, 21, 7, 21},
        {5, 7, 22, 8, 23},   {6, 8, 23, 9, 22},   {7, 9, 23, 10, 22}, {8, 10, 23, 11, 21},
        {9, 11, 22, 12, 21}, {10, 12, 22, 1, 21}, {11, 1, 21, 2, 19}, {12, 2, 20, 3, 20},
    };
    for (const Rule &r : rules) {
        if ((Mes == r.firstMonth && Dia >= r.fromDay) || (Mes == r.secondMonth && Dia <= r.toDay))
            return r.sign;
    }
    return 0;
}
