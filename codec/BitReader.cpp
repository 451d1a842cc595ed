/*
 * Takes the slow refill through the channel, with state handed over around it.
 */
#include "codec/BitReader.h"

CBitReader CBitReader::RefillSlow(CBitReader r)
{
    r.End();
    r.m_pChannel->RefillBits();
    r.Load(*r.m_pChannel);
    return r;
}
