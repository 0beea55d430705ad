#include "base/text_list.h"

void CTextList::Add(const CTextRef& text) {
  const int32_t i = GetLength();
  SetLength(CheckedSum(i, 1));
  m_data[i] = m_pool.GetLength();
  m_pool.Append(text);
  m_pool.Append("", 1);
}

const char* CTextList::GetEntry(int32_t i) const {
  if (i < 0 || i >= GetLength()) return nullptr;
  return m_pool.GetData() + m_data[i];
}
