/*
 * Sends one code through the channel's OutputBits, then reloads the helper.
 */
#include "codec/BitWriter.h"

CBitWriter CBitWriter::PutSlow(CBitWriter w, UINT nCode, int nCount)
{
    w.End();
    w.m_pChannel->OutputBits(nCode, nCount);
    w.Load(*w.m_pChannel);
    return w;
}
