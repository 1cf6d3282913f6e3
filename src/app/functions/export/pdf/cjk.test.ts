import { describe, expect, it } from 'vitest'
import { cjkFallbackOrder, cjkOrder, cjkRegionOf, covers } from './cjk'

describe('CJK regions', () => {
  it.each([
    ['kana puts Japanese first', 'かな and 漢字', '', ['JP', 'SC', 'TC', 'KR']],
    ['Hangul puts Korean first', '한국어', '', ['KR', 'SC', 'TC', 'JP']],
    ['traditional characters', '臺灣舊體字', '', ['TC', 'SC', 'JP', 'KR']],
    ['simplified characters', '简体字这边', '', ['SC', 'TC', 'JP', 'KR']],
    ['a tie follows a Japanese interface', '中', 'ja-JP', ['JP', 'SC', 'TC', 'KR']],
    ['a tie follows a Taiwanese interface', '中', 'zh-TW', ['TC', 'SC', 'JP', 'KR']],
    ['a tie otherwise is simplified', '中', 'en', ['SC', 'TC', 'JP', 'KR']],
    ['Latin text', 'plain words', 'en', ['SC', 'TC', 'JP', 'KR']],
  ])('%s', (_name, text, language, order) => {
    expect(cjkOrder(text, language)).toEqual(order)
  })

  it('moves regions for one paragraph and finds the covering face', () => {
    expect(cjkFallbackOrder('ひらがな', ['SC', 'TC', 'JP', 'KR'])).toEqual(['JP', 'SC', 'TC', 'KR'])
    expect(cjkFallbackOrder('한', ['JP', 'SC', 'TC', 'KR'])).toEqual(['KR', 'JP', 'SC', 'TC'])
    expect(cjkFallbackOrder('words', ['JP', 'SC', 'TC', 'KR'])).toEqual(['JP', 'SC', 'TC', 'KR'])
    expect(covers('JP', 'か'.codePointAt(0)!)).toBe(true)
    expect(covers('JP', 'A'.codePointAt(0)!)).toBe(false)
    expect(cjkRegionOf('한'.codePointAt(0)!, ['JP', 'SC', 'TC', 'KR'])).toBe('KR')
    expect(cjkRegionOf(0x10000, ['JP'])).toBeNull()
  })
})
